// Byte-exact packed files for known inputs, the report's percentage and the
// width rule: what any correct build of the format must agree on.

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "app/nine/report.h"
#include "stream/bit_reader.h"
#include "stream/code_space.h"
#include "codec/string_table.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

// Reads codes of chosen widths from a packed file, as the decoder does.
struct CodeReader {
  const Bytes& packed;
  BitReader reader;
  const std::uint8_t* p = packed.data();

  std::uint32_t next(int width) {
    reader.refill(p, packed.data() + packed.size(), 32);
    reader.fill_past_end(32);
    return reader.take(width);
  }
};

Bytes hex(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Bytes ascending(int n) {
  Bytes out(n);
  std::iota(out.begin(), out.end(), 0);
  return out;
}

struct Vector {
  const char* name;
  Bytes input;
  Bytes packed;      // the whole packed file, or empty to check only the tail
  std::size_t size;  // packed size in bytes
  Bytes tail;        // the last bytes of the packed file
  std::uint64_t packed_bits;
};

std::vector<Vector> vectors() {
  return {
      {"empty", {}, hex({0xFF, 0xFF, 0xC0}), 3, {}, 18},
      {"a", to_bytes("a"), hex({0x30, 0xFF, 0xC0}), 3, {}, 18},
      {"ab", to_bytes("ab"), hex({0x30, 0x98, 0xBF, 0xE0}), 4, {}, 27},
      {"tobeornot",
       to_bytes("TOBEORNOTTOBEORTOBEORNOT"),
       hex({0x2A, 0x13, 0xC8, 0x44, 0x52, 0x79, 0x48, 0x9C, 0x4F, 0x2A,
            0x40, 0x20, 0x50, 0x48, 0x4C, 0x0E, 0x0B, 0x07, 0xFF, 0x80}),
       20,
       {},
       17 * 9 + 0},
      // The end code follows the decoder's width: 10 bits here.
      {"bytes 00..FE", ascending(255), {}, 289, hex({0xB7, 0xE3, 0xF5, 0xFD, 0xFF, 0x80}), 0},
      // Both the final code and the end code in 10 bits.
      {"bytes 00..FF", ascending(256), {}, 290, hex({0xE3, 0xF5, 0xFC, 0x7F, 0xFF, 0xE0}), 0},
  };
}

TEST(Vectors, PackedBytesAreExactAndRestore) {
  for (const Vector& v : vectors()) {
    SCOPED_TRACE(v.name);
    for (bool adaptive : {false, true}) {
      Settings s;
      s.adaptive = adaptive;
      const EncodeResult packed = encode_bytes(v.input, s);
      if (!v.packed.empty()) {
        EXPECT_EQ(packed.packed, v.packed);
      }
      EXPECT_EQ(packed.packed.size(), v.size);
      if (!v.tail.empty()) {
        ASSERT_GE(packed.packed.size(), v.tail.size());
        EXPECT_EQ(
            Bytes(packed.packed.end() - static_cast<long>(v.tail.size()), packed.packed.end()),
            v.tail);
      }
      // The end of the input is met twice, so plain bits count n + 1 bytes
      // (two for an empty input); the decoder's count agrees, also for an
      // empty input, whose end it counts twice as well.
      const std::uint64_t n = v.input.size();
      EXPECT_EQ(packed.plain_bits, 8 * (n == 0 ? 2 : n + 1));
      const DecodeResult restored = decode_bytes(packed.packed, s);
      EXPECT_EQ(restored.status, Status::end_of_stream);
      EXPECT_EQ(restored.plain, v.input);
      EXPECT_EQ(restored.plain_bits, packed.plain_bits);
    }
  }
}

TEST(Vectors, CountedBitsOfTheShortInputs) {
  // The packed side counts every code but not the padding.
  const Settings s{false};
  EXPECT_EQ(encode_bytes({}, s).packed_bits, 18u);
  EXPECT_EQ(encode_bytes(to_bytes("a"), s).packed_bits, 18u);
  EXPECT_EQ(encode_bytes(to_bytes("ab"), s).packed_bits, 27u);
  EXPECT_EQ(encode_bytes(to_bytes("aaa"), s).packed_bits, 27u);
  EXPECT_EQ(encode_bytes(to_bytes("aaa"), s).plain_bits, 32u);
}

TEST(Vectors, KwKwKCodeIsThePreviousStringPlusItsFirstByte) {
  // Seven a's give the codes 97, 256, 257, 97: 257 arrives before the decoder
  // has defined it.
  const Bytes input = repeated(7, 'a');
  const EncodeResult packed = encode_bytes(input, {false});
  CodeReader reader{packed.packed, {}};
  std::vector<std::uint32_t> codes;
  for (int i = 0; i < 5; ++i) codes.push_back(reader.next(9));
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{97, 256, 257, 97, 511}));
  EXPECT_EQ(decode_bytes(packed.packed, {false}).plain, input);
}

TEST(Vectors, MaxWidthNineUsesNineBitCodesOnly) {
  // 255 entries (256..510), then the table is frozen; every code is 9 bits.
  const Settings s{false, 9};
  const Bytes input = random_bytes(20000, 7);
  const EncodeResult packed = encode_bytes(input, s);
  EXPECT_EQ(packed.packed_bits % 9, 0u);
  EXPECT_EQ(decode_bytes(packed.packed, s).plain, input);
}

struct SavingsCase {
  std::uint64_t plain_bits, packed_bits;
  const char* printed;
};

TEST(Savings, PrintedWithHalvesRoundedAwayFromZero) {
  const SavingsCase cases[] = {
      {16, 18, "-12.50%"},   // empty input
      {24, 27, "-12.50%"},   // ab
      {200, 153, "23.50%"},  // TOBEORNOTTOBEORTOBEORNOT
      {32, 27, "15.63%"},    // aaa: exactly 15.625, where printf alone gives 15.62
      {3, 1, "66.67%"},
  };
  for (const auto& c : cases) {
    char text[64];
    format_savings(savings_percent(c.plain_bits, c.packed_bits), text, sizeof text);
    EXPECT_STREQ(text, c.printed) << c.plain_bits << "/" << c.packed_bits;
  }
  char text[64];
  format_savings(-0.125, text, sizeof text);  // away from zero on the negative side too
  EXPECT_STREQ(text, "-0.13%");
  format_savings(0.124999, text, sizeof text);
  EXPECT_STREQ(text, "0.12%");
}

TEST(WidthRule, FitWidthFollowsTheValueWithinItsLimits) {
  EXPECT_EQ(fitted_width(511, 12, 9), 9);
  EXPECT_EQ(fitted_width(512, 12, 9), 10);
  EXPECT_EQ(fitted_width(4095, 12, 10), 12);
  EXPECT_EQ(fitted_width(4096, 12, 12), 12);  // needs 13 bits: unchanged
  EXPECT_EQ(fitted_width(4096, 12, 11), 11);
  EXPECT_EQ(fitted_width(3, 12, 12), 9);  // never below 9
}

TEST(WidthRule, NumberingSkipsEveryAllOnesValue) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {256, 256}, {510, 510}, {511, 512}, {1023, 1024}, {32767, 32768}, {65535, 65536}};
  for (auto [next, handed_out] : cases) EXPECT_EQ(skip_all_ones(next), handed_out) << next;
}

TEST(WidthRule, EncoderNeverAssignsAllOnesCodes) {
  // A run of one byte makes one new entry per code, so the codes written are
  // 97, 256, 257, ...: every code the table assigns, in order.
  const Bytes input = repeated(4200 * 4201 / 2, 'x');
  const EncodeResult packed = encode_bytes(input, {false});
  CodeReader reader{packed.packed, {}};
  int width = 9;
  std::uint32_t expected = 256;
  EXPECT_EQ(reader.next(9), 'x');
  for (int i = 0; i < 3839; ++i) {
    // The code written in the step that assigns 2^w already has w + 1 bits.
    std::uint32_t assigned = expected + 1;
    if (assigned == 511 || assigned == 1023 || assigned == 2047) assigned += 1;
    width = fitted_width(assigned, 12, width);
    ASSERT_EQ(reader.next(width), expected) << i;
    expected = assigned;
    if (expected == 4095) break;
  }
  EXPECT_EQ(expected, 4094u + 1);  // 4094 was the last code assigned
}

TEST(Setup, KeepWidthConversion) {
  const std::pair<int, int> cases[] = {{0, 12}, {5, 9}, {-3, 9}, {8, 8}, {14, 14}, {31, 31}};
  for (auto [given, used] : cases) {
    StringTable t;
    ASSERT_TRUE(t.setup(Settings{true, 12, 0, given}));
    EXPECT_EQ(t.keep_width, used) << given;
  }
  StringTable wide;
  ASSERT_TRUE(wide.setup(Settings{true, 12, 0, 40}));
  EXPECT_GE(wide.keep_limit, std::uint64_t{1} << 40);  // no limit
}

}  // namespace
}  // namespace alzw::test
