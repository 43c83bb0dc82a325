// The library's facts: its version, the size bounds of the packed stream and
// of the frame, the frame's magic check, and moving a FrameReader.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

TEST(Facts, VersionIsTheProjectVersion) {
  EXPECT_EQ(ALZW_VERSION_MAJOR, ALZW_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(ALZW_VERSION_MINOR, ALZW_PROJECT_VERSION_MINOR);
  EXPECT_EQ(ALZW_VERSION_PATCH, ALZW_PROJECT_VERSION_PATCH);
  EXPECT_EQ(ALZW_VERSION_NUMBER, ALZW_PROJECT_VERSION_MAJOR * 10000 +
                                     ALZW_PROJECT_VERSION_MINOR * 100 + ALZW_PROJECT_VERSION_PATCH);
  EXPECT_EQ(version_number(), ALZW_VERSION_NUMBER);
  EXPECT_STREQ(version_string(), ALZW_VERSION);
}

// Bytes that make every byte a code of its own at every width: an Euler
// circuit from 0 through every pair (a, b) but those with b = a + 1, so no
// pair comes twice, then 1, 2, 3, ... for ever, whose pairs are just those
// left out. No string of two bytes is ever in the table.
Bytes every_byte_a_code(std::size_t n) {
  std::vector<int> next(256, 0);
  std::vector<int> stack{0};
  Bytes circuit;
  while (!stack.empty()) {
    const int a = stack.back();
    if (next[a] == 256) {
      circuit.push_back(static_cast<std::uint8_t>(a));
      stack.pop_back();
      continue;
    }
    const int b = next[a]++;
    if (b != (a + 1) % 256) stack.push_back(b);
  }
  Bytes out(circuit.rbegin(), circuit.rend());  // 65281 bytes, from 0 back to 0
  for (std::uint8_t b = 1; out.size() < n; ++b) out.push_back(b);
  out.resize(n);
  return out;
}

Bytes cycling(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

Settings nie(int width) {
  return Settings{false, width, 0, 0, 10, 0};
}

TEST(Facts, CompressBoundOfTheFormatsExamples) {
  EXPECT_EQ(compress_bound(0, nie(12)), 3u);  // FF FF C0
  EXPECT_EQ(compress_bound(1, nie(12)), 3u);
  EXPECT_EQ(compress_bound(2, nie(12)), 4u);
  EXPECT_EQ(compress_bound(24, nie(12)), 29u);  // 24 9-bit codes, the end code, padding
  EXPECT_EQ(compress_bound(255, nie(12)), 289u);
  EXPECT_EQ(compress_bound(256, nie(12)), 290u);
  // No width is assumed below the widest for settings no coder takes.
  EXPECT_EQ(compress_bound(1 << 20, Settings{false, 25, 0, 0, 10, 0}),
            compress_bound(1 << 20, nie(24)));
  EXPECT_EQ(compress_bound(SIZE_MAX, nie(24)), SIZE_MAX);
  // Never above max_width bits per byte plus two codes and the padding.
  for (int width = kMinWidth; width <= kMaxWidth; ++width) {
    for (std::size_t n : {1u, 1000u, 70000u, 1u << 24}) {
      EXPECT_LE(compress_bound(n, nie(width)), (width * (n + 2) + 1) / 8) << width << " " << n;
    }
  }
}

// The packed size of every kind of input stays within the bound, and the
// bound is reached exactly where every byte is a code of its own.
TEST(Facts, CompressBoundHoldsAndIsReached) {
  const std::size_t sizes[] = {0, 1, 2, 255, 256, 4096, 1 << 20};
  const Bytes worst = every_byte_a_code(1 << 20);
  const Bytes random = random_bytes(1 << 20, 7);
  const Bytes cycle = cycling(1 << 20);
  const Bytes run = repeated(1 << 20, 'a');
  for (int width = 9; width <= 16; ++width) {
    const Settings table[] = {nie(width), Settings{true, width, 0, 0, 10, 0},
                              Settings{true, width, 0, 0, 1, 1}};
    for (const Settings& settings : table) {
      for (const std::size_t n : sizes) {
        SCOPED_TRACE(testing::Message()
                     << "width " << width << " adaptive " << settings.adaptive << " interval "
                     << settings.check_interval << " size " << n);
        const std::size_t bound = compress_bound(n, settings);
        Bytes packed;
        for (const Bytes* input : {&random, &cycle, &run}) {
          ASSERT_EQ(compress({input->data(), n}, settings, packed), Status::ok);
          EXPECT_LE(packed.size(), bound);
        }
        ASSERT_EQ(compress({worst.data(), n}, settings, packed), Status::ok);
        if (settings.adaptive) {
          EXPECT_LE(packed.size(), bound);
        } else {
          EXPECT_EQ(packed.size(), bound);
        }
      }
    }
  }
}

// Random bytes come close to the bound where the table is small.
TEST(Facts, CompressBoundIsCloseForRandomBytesAtNineBits) {
  const Bytes random = random_bytes(1 << 20, 11);
  Bytes packed;
  ASSERT_EQ(compress(random, nie(9), packed), Status::ok);
  const std::size_t bound = compress_bound(random.size(), nie(9));
  EXPECT_LE(bound, packed.size() + packed.size() / 200 + 16);
}

TEST(Facts, FrameBound) {
  const Settings settings{true, 12, 0, 0, 10, 0};
  const Bytes random = random_bytes(100000, 3);
  const Bytes text = prose(100000, 3);
  for (const std::uint32_t block_size : {1u, 4096u, 65536u, 16u << 20}) {
    SCOPED_TRACE(block_size);
    const FrameHeader header{settings, block_size, {}};
    for (const std::size_t n : {0u, 1u, 300u, 4096u, 4097u, 100000u}) {
      if (block_size == 1 && n > 300) continue;  // a table per byte is slow and shows nothing more
      for (const Bytes* input : {&random, &text}) {
        Bytes frame;
        ASSERT_EQ(compress_frame({input->data(), n}, header, frame), Status::ok);
        EXPECT_LE(frame.size(), frame_bound(n, header)) << n;
      }
    }
    // Incompressible blocks that record their own settings reach it.
    Bytes frame;
    ASSERT_EQ(write_frame_header(header, frame), Status::ok);
    const std::size_t n = std::min<std::size_t>(random.size(), 3 * block_size);
    for (std::size_t at = 0; at < n; at += block_size) {
      const std::size_t size = std::min<std::size_t>(block_size, n - at);
      ASSERT_EQ(write_block({random.data() + at, size}, settings, true, frame), Status::ok);
    }
    ASSERT_EQ(write_frame_trailer(n, 0, frame), Status::ok);
    EXPECT_EQ(frame.size(), frame_bound(n, header));
  }
  EXPECT_EQ(frame_bound(0, FrameHeader{}), kFrameHeaderSize + kFrameTrailerSize);
  EXPECT_EQ(frame_bound(10, FrameHeader{settings, 0, {}}), 0u);
  EXPECT_EQ(frame_bound(10, FrameHeader{settings, kMaxBlockSize + 1, {}}), 0u);
  EXPECT_EQ(frame_bound(10, FrameHeader{Settings{true, 8, 0, 0, 10, 0}, 4096, {}}), 0u);
  EXPECT_EQ(frame_bound(SIZE_MAX, FrameHeader{}), SIZE_MAX);
}

// The default memory limit holds the largest block any frame may have with
// the decoder of the widest codes, so it never refuses a sound frame.
TEST(Facts, TheDefaultMemoryLimitHoldsAnyOneBlock) {
  for (const bool adaptive : {false, true}) {
    const Settings widest{adaptive, kMaxWidth, 0, 0, 10, 0};
    ASSERT_GT(decoder_memory(widest), 0u);
    EXPECT_LE(decoder_memory(widest) + 2 * std::uint64_t{kMaxBlockSize}, kDefaultMemoryLimit);
  }
}

TEST(Facts, IsFrameLooksAtTheMagicOnly) {
  Bytes frame;
  ASSERT_EQ(compress_frame(to_bytes("abc"), FrameHeader{}, frame), Status::ok);
  EXPECT_TRUE(is_frame(frame));
  EXPECT_TRUE(is_frame({frame.data(), 4}));
  EXPECT_FALSE(is_frame({frame.data(), 3}));
  EXPECT_FALSE(is_frame({}));
  frame[3] ^= 1;
  EXPECT_FALSE(is_frame(frame));
  for (const char* text : {"", "a", "\xA7LZW"}) {
    Bytes packed;
    ASSERT_EQ(compress(to_bytes(text), Settings{}, packed), Status::ok);
    EXPECT_FALSE(is_frame(packed)) << text;
  }
}

// Reads `frame` with `reader` from where it stands to its end.
Bytes read_rest(FrameReader& reader, const Bytes& frame, std::size_t at) {
  Bytes out, plain;
  while (!reader.done()) {
    const std::size_t n = reader.wanted();
    EXPECT_LE(at + n, frame.size());
    if (reader.take({frame.data() + at, n}, plain) != Status::ok) return {};
    at += n;
    out.insert(out.end(), plain.begin(), plain.end());
  }
  return out;
}

void expect_new(const FrameReader& reader) {
  EXPECT_EQ(reader.part(), FrameReader::Part::header);
  EXPECT_EQ(reader.wanted(), 6u);  // the magic, the version and the flags
  EXPECT_FALSE(reader.done());
  EXPECT_EQ(reader.blocks(), 0u);
  EXPECT_EQ(reader.plain_size(), 0u);
  EXPECT_EQ(reader.frame_size(), 0u);
  EXPECT_EQ(reader.header().block_size, FrameHeader{}.block_size);
}

TEST(Facts, FrameReaderMovesAndTheMovedFromOneIsNew) {
  const Bytes input = prose(30000, 5);
  Bytes frame;
  ASSERT_EQ(compress_frame(input, FrameHeader{Settings{}, 10000, {}}, frame), Status::ok);

  FrameReader reader;
  expect_new(reader);
  Bytes plain;
  std::size_t at = 0;
  // The header's start and rest, the plain check's start and rest, the
  // block's start and header, the first payload.
  for (int piece = 0; piece < 7; ++piece) {
    const std::size_t n = reader.wanted();
    ASSERT_EQ(reader.take({frame.data() + at, n}, plain), Status::ok);
    at += n;
  }
  ASSERT_EQ(plain.size(), 10000u);

  FrameReader moved(std::move(reader));
  expect_new(reader);
  EXPECT_EQ(moved.blocks(), 1u);
  EXPECT_EQ(moved.header().block_size, 10000u);
  const Bytes rest = read_rest(moved, frame, at);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), input.begin() + 10000));
  EXPECT_TRUE(moved.checksum_checked());

  FrameReader assigned;
  assigned = std::move(moved);
  expect_new(moved);
  EXPECT_TRUE(assigned.done());
  EXPECT_EQ(assigned.plain_size(), input.size());
  EXPECT_EQ(assigned.frame_size(), frame.size());

  // Moved from, a reader reads a frame from its start.
  EXPECT_EQ(read_rest(moved, frame, 0), input);
  EXPECT_EQ(read_rest(reader, frame, 0), input);
  // And a new one refuses a payload it has not reached, for good.
  FrameReader fresh;
  EXPECT_EQ(fresh.skip_payload(), Status::bad_block);
  EXPECT_EQ(fresh.take({frame.data(), kFrameHeaderSize}, plain), Status::bad_block);
}

}  // namespace
}  // namespace alzw::test
