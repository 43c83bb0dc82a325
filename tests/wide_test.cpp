// Codes wider than 16 bits: the packed bytes against a second encoder
// written here from doc/FORMAT.md alone, round trips over the corpus at
// every wide width, and a small wide frame damaged in every way.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/helpers.h"
#include "tests/reference_stream.h"

namespace alzw::test {
namespace {

// The longest-match encoder of doc/FORMAT.md, on the plain table and stream
// of tests/reference_stream.h.
Bytes reference(const Bytes& input, int max_width) {
  ReferenceStream stream{max_width};
  // END is the first "code" of an empty input: its low bits are all ones.
  std::uint32_t current = input.empty() ? ReferenceStream::ones(9) : input[0];
  for (std::size_t i = 1; i < input.size(); ++i) {
    const std::int64_t found = stream.find(current, input[i]);
    if (found >= 0) {
      current = static_cast<std::uint32_t>(found);
      continue;
    }
    stream.write(current, input[i]);
    current = input[i];
  }
  return stream.finish(current);
}

std::uint64_t digest(const Bytes& bytes) {
  FrameChecksum sum;
  sum.update(bytes);
  return sum.digest();
}

// Inputs that take the table past 16-bit codes: random bytes make about one
// code for every two bytes, so 400 000 of them fill a 17-bit table and run
// on with it frozen, and 600 000 reach 19-bit codes in a 24-bit one.
TEST(Wide, PackedBytesAreTheReferenceEncodersAndPinned) {
  struct Case {
    const char* name;
    int width;
    Bytes input;
    std::size_t size;
    std::uint64_t xxh64;
  };
  const Case cases[] = {
      {"empty", 24, {}, 3, 0x0399ccc4230fccb9},
      {"tobeornot", 20, to_bytes("TOBEORNOTTOBEORTOBEORNOT"), 20, 0x44b73fd573ce1933},
      {"random, 17 bits, frozen", 17, random_bytes(400000, 7), 483358, 0x44d219094179f181},
      {"random, 18 bits", 18, random_bytes(600000, 8), 714070, 0x3e596516132960f5},
      {"random, 24 bits", 24, random_bytes(600000, 9), 721968, 0x1f622949d0c25871},
      {"prose, 20 bits", 20, prose(1500000, 4), 562971, 0x35518b5a6ae37d36},
      {"one byte, 24 bits", 24, repeated(3000000, 'a'), 3325, 0xa74923091144b1cb},
  };
  // Small inputs never need a wide code: their bytes are the 12-bit ones.
  EXPECT_TRUE(reference({}, 24) == (Bytes{0xFF, 0xFF, 0xC0}));
  EXPECT_TRUE(
      reference(to_bytes("TOBEORNOTTOBEORTOBEORNOT"), 20) ==
      encode_bytes(to_bytes("TOBEORNOTTOBEORTOBEORNOT"), Settings{false, 12}, false).packed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings s{false, c.width};
    const Bytes expected = reference(c.input, c.width);
    const EncodeResult packed = encode_bytes(c.input, s, false);
    ASSERT_EQ(packed.packed.size(), expected.size());
    EXPECT_TRUE(packed.packed == expected);
    // Pinned too, so that the two encoders cannot drift together.
    EXPECT_EQ(expected.size(), c.size);
    EXPECT_EQ(digest(expected), c.xxh64);
    const DecodeResult restored = decode_bytes(expected, s, false);
    EXPECT_EQ(restored.status, Status::end_of_stream);
    EXPECT_TRUE(restored.plain == c.input);
  }
}

// Every top-level corpus file, one after another, at each wide width and in
// both modes; in adaptive mode the 17- and 18-bit tables fill and prune.
TEST(Wide, CorpusRoundTripsAtEveryWideWidth) {
  const Bytes all = corpus_concatenated();
  if (all.empty()) GTEST_SKIP() << "corpus not found at " << ALZW_CORPUS_DIR;
  for (int width = 17; width <= kMaxWidth; ++width) {
    for (const bool adaptive : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (adaptive ? " TAK" : " NIE"));
      const Settings s{adaptive, width, 0, 0, 10, 0};
      const EncodeResult packed = encode_bytes(all, s, adaptive);
      const DecodeResult restored = decode_bytes(packed.packed, s, false);
      EXPECT_EQ(restored.status, Status::end_of_stream);
      EXPECT_TRUE(restored.plain == all);
      EXPECT_EQ(restored.plain_bits, packed.plain_bits);
      const auto kept = std::count_if(packed.checks.begin(), packed.checks.end(),
                                      [](const CheckRecord& r) { return r.kept > 0; });
      if (adaptive && width <= 18) {
        EXPECT_GT(kept, 0);
      }
    }
  }
}

// The decoder's threads restore a frozen wide table as one thread does; the
// encoder takes no threads above 16 bits and writes the same bytes.
TEST(Wide, ThreadsChangeNothing) {
  const Bytes input = random_bytes(500000, 11);
  const Settings s{false, 17};
  const Bytes packed = reference(input, 17);
  Encoder encoder;
  encoder.set_threads(4, 4096);
  Bytes out(compress_bound(input.size(), s));
  ASSERT_EQ(encoder.start(s), Status::ok);
  InBuffer in{input.data(), input.size(), 0};
  OutBuffer o{out.data(), out.size(), 0};
  ASSERT_EQ(encoder.compress(in, o), Status::needs_input);
  ASSERT_EQ(encoder.finish(o), Status::ok);
  out.resize(o.pos);
  EXPECT_TRUE(out == packed);

  Decoder decoder;
  decoder.set_threads(4, 4096);
  ASSERT_EQ(decoder.start(s), Status::ok);
  Bytes plain(input.size());
  InBuffer pin{packed.data(), packed.size(), 0};
  OutBuffer pout{plain.data(), plain.size(), 0};
  EXPECT_EQ(decoder.decompress(pin, pout, true), Status::end_of_stream);
  EXPECT_EQ(pout.pos, input.size());
  EXPECT_TRUE(plain == input);
}

// A small frame whose header says 20 bits and one of whose blocks records
// 24, cut at every length and with every bit flipped: never ok with other
// bytes. Read back, the wide settings are the ones written.
TEST(Wide, SmallWideFrameFindsEveryCutAndFlippedBit) {
  Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#TOBE");
  const Bytes noise = random_bytes(30, 5);
  input.insert(input.end(), noise.begin(), noise.end());
  const Settings header_settings{true, 20, 0, 0, 100, 0};
  const Settings block_settings{false, 24, 0, 0, 10, 0};
  Bytes frame;
  ASSERT_EQ(write_frame_header(FrameHeader{header_settings, 64, {}}, frame), Status::ok);
  ASSERT_EQ(write_block({input.data(), 40}, header_settings, false, frame), Status::ok);
  ASSERT_EQ(write_block({input.data() + 40, input.size() - 40}, block_settings, true, frame),
            Status::ok);
  FrameChecksum sum;
  sum.update(input);
  ASSERT_EQ(write_frame_trailer(input.size(), sum.digest(), frame), Status::ok);

  Bytes out;
  FrameHeader read_header;
  ASSERT_EQ(decompress_frame(frame, out, &read_header), Status::ok);
  EXPECT_TRUE(out == input);
  EXPECT_EQ(read_header.settings, header_settings);
  for (std::size_t n = 0; n < frame.size(); ++n) {
    EXPECT_EQ(decompress_frame({frame.data(), n}, out), Status::cut_short) << "cut at " << n;
  }
  int unchanged = 0;
  for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
    Bytes damaged = frame;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    if (decompress_frame(damaged, out) == Status::ok) {
      // Only a padding bit after an end code changes nothing.
      EXPECT_TRUE(out == input) << "bit " << bit;
      EXPECT_GE(bit / 8, kFrameHeaderSize) << "bit " << bit;
      EXPECT_LT(bit / 8, frame.size() - kFrameTrailerSize) << "bit " << bit;
      ++unchanged;
    }
  }
  EXPECT_LT(unchanged, 24);
  // A width past 24 in the header is refused as damage, checksum and all.
  Bytes wider = frame;
  wider[7] = 25;
  EXPECT_NE(decompress_frame(wider, out), Status::ok);
}

}  // namespace
}  // namespace alzw::test
