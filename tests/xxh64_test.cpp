// XXH64, the hash behind the frame's checks: the published vectors, every
// length class of its tail, pieces cut anywhere, and, where xxhash.h is
// installed, agreement with that library over random inputs.

#include "frame/xxh64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>

#include "tests/helpers.h"

#ifdef ALZW_HAVE_SYSTEM_XXHASH
// Header-only, so that the tests link no library.
#define XXH_INLINE_ALL
#include <xxhash.h>
#endif

namespace alzw::test {
namespace {

using frame::Xxh64;

constexpr std::uint64_t kPrime32 = 2654435761u;

// The published vectors' input: the top byte of a running product.
Bytes sanity_buffer(std::size_t n) {
  Bytes out(n);
  std::uint64_t gen = kPrime32;
  for (auto& b : out) {
    b = static_cast<std::uint8_t>(gen >> 56);
    gen *= 11400714785074694797u;
  }
  return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint64_t fed_byte_by_byte(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  Xxh64 h(seed);
  for (std::size_t i = 0; i < bytes.size(); ++i) h.update(bytes.subspan(i, 1));
  return h.digest();
}

TEST(Xxh64, PublishedVectorsInEveryLengthClass) {
  struct Case {
    std::size_t length;
    std::uint64_t seed;
    std::uint64_t expected;
  };
  // 0; 1-3 (bytes only); 4-7 (a 4-byte step); 8-31 (8-byte steps); 32 and
  // more (stripes, then a tail of each kind).
  const Case cases[] = {
      {0, 0, 0xEF46DB3751D8E999},          {0, kPrime32, 0xAC75FDA2929B17EF},
      {1, 0, 0xE934A84ADB052768},          {1, kPrime32, 0x5014607643A9B4C3},
      {3, 0, 0xFF7E1959CB50794A},          {4, 0, 0x9136A0DCA57457EE},
      {4, kPrime32, 0xCAAB286BD8E9FDB5},   {7, 0, 0x6C83909A9F01ED25},
      {8, 0, 0xCDBCF538E71D1348},          {14, 0, 0x8282DCC4994E35C8},
      {14, kPrime32, 0xC3BD6BF63DEB6DF0},  {31, 0, 0x299B39A290E6D783},
      {32, 0, 0x18B216492BB44B70},         {32, kPrime32, 0xB3F33BDF93ADE409},
      {33, 0, 0x55C8DC3E578F5B59},         {63, 0, 0xA9EFBE0FA0F3F4E7},
      {64, 0, 0xEF558F8ACAC2B5CD},         {222, 0, 0xB641AE8CB691C174},
      {222, kPrime32, 0x20CB8AB7AE10C14A},
  };
  const Bytes buffer = sanity_buffer(222);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, seed " << c.seed);
    const std::span<const std::uint8_t> input(buffer.data(), c.length);
    EXPECT_EQ(Xxh64::of(input, c.seed), c.expected);
    Xxh64 whole(c.seed);
    whole.update(input);
    EXPECT_EQ(whole.digest(), c.expected);
    EXPECT_EQ(fed_byte_by_byte(input, c.seed), c.expected);
  }
  EXPECT_EQ(Xxh64::of(bytes_of("abc")), 0x44BC2CF5AD770999u);
  EXPECT_EQ(Xxh64::of(bytes_of("The quick brown fox jumps over the lazy dog")),
            0x0B242D361FDA71BCu);
  EXPECT_EQ(Xxh64().digest(), 0xEF46DB3751D8E999u);
}

// Three pieces cut at every pair of points of three stripes and a tail, with
// a digest taken after each piece: each digest is that of the bytes so far,
// and taking it does not disturb what follows.
TEST(Xxh64, PiecesCutAnywhereGiveTheOneShotDigest) {
  const Bytes input = random_bytes(3 * Xxh64::kStripe + 13, 64);
  const std::span<const std::uint8_t> all(input);
  const std::uint64_t seed = 0x0123456789ABCDEF;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    for (std::size_t j = i; j <= all.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "cuts at " << i << " and " << j);
      Xxh64 h(seed);
      h.update(all.first(i));
      ASSERT_EQ(h.digest(), Xxh64::of(all.first(i), seed));
      h.update({});
      h.update(all.subspan(i, j - i));
      ASSERT_EQ(h.digest(), Xxh64::of(all.first(j), seed));
      h.update(all.subspan(j));
      ASSERT_EQ(h.digest(), Xxh64::of(all, seed));
    }
  }
}

TEST(Xxh64, AgreesWithTheSystemLibrary) {
#ifndef ALZW_HAVE_SYSTEM_XXHASH
  GTEST_SKIP() << "xxhash.h not installed (.ci/run installs libxxhash-dev)";
#else
  std::mt19937_64 gen(2024);
  // Every length to a few stripes past 256, then a few large ones; each
  // input starts at an odd offset, so that no lane read is aligned.
  std::vector<std::size_t> lengths(300);
  for (std::size_t n = 0; n < lengths.size(); ++n) lengths[n] = n;
  for (const std::size_t n : {1000, 4095, 65536 + 7, (1 << 20) + 29}) lengths.push_back(n);
  const Bytes buffer = random_bytes(lengths.back() + 1, 9);
  for (const std::size_t n : lengths) {
    const std::span<const std::uint8_t> input(buffer.data() + 1, n);
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{gen()}}) {
      SCOPED_TRACE(testing::Message() << n << " bytes, seed " << seed);
      const std::uint64_t expected = XXH64(input.data(), input.size(), seed);
      ASSERT_EQ(Xxh64::of(input, seed), expected);
      Xxh64 h(seed);
      for (std::size_t at = 0; at < n;) {
        // Mostly pieces shorter than a stripe, now and then a long one.
        const std::size_t most = gen() % 8 == 0 ? 5000 : 40;
        const std::size_t piece = std::min<std::size_t>(gen() % (most + 1), n - at);
        h.update(input.subspan(at, piece));
        at += piece;
      }
      ASSERT_EQ(h.digest(), expected);
    }
  }
#endif
}

}  // namespace
}  // namespace alzw::test
