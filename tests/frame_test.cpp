// The .alzw frame through alzw.h: exact bytes, payloads that are the
// headerless stream, stored blocks, and damage of every kind.

#include <gtest/gtest.h>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr std::size_t kHeader = kFrameHeaderSize;
constexpr std::size_t kTrailer = kFrameTrailerSize;
constexpr std::size_t kBlockHeader = 14;

Settings nie9() {
  Settings s;
  s.adaptive = false;
  s.max_width = 9;
  return s;
}

Bytes frame_of(const Bytes& input, const Settings& settings, std::uint32_t block_size) {
  Bytes out;
  EXPECT_EQ(compress_frame(input, FrameHeader{settings, block_size, {}}, out), FrameStatus::ok);
  return out;
}

// The header of NIE 9 0 0 10 0 with 16 MiB blocks.
const Bytes kNie9Header = {0xA7, 0x4C, 0x5A, 0x57, 0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xEC, 0xCA, 0x1C, 0xD4};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Frame, ExactBytes) {
  Settings s = nie9();
  // The empty input: no block, and the XXH64 of no bytes.
  EXPECT_EQ(
      frame_of({}, s, 16u << 20),
      cat({kNie9Header,
           {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0x46, 0xDB, 0x37, 0x51, 0xD8, 0xE9, 0x99}}));

  // A coded block: kind 1, plain 24, packed 20, its check, then exactly the
  // nine-argument program's packed file for these bytes at NIE 9.
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes frame = frame_of(text, s, 16u << 20);
  ASSERT_EQ(frame.size(), kHeader + kBlockHeader + 20 + kTrailer);
  EXPECT_TRUE(Bytes(frame.begin(), frame.begin() + kHeader) == kNie9Header);
  EXPECT_EQ(Bytes(frame.begin() + kHeader, frame.begin() + kHeader + 10),
            (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x14}));
  EXPECT_EQ(Bytes(frame.begin() + kHeader + kBlockHeader, frame.end() - kTrailer),
            (Bytes{0x2A, 0x13, 0xC8, 0x44, 0x52, 0x79, 0x48, 0x9C, 0x4F, 0x2A,
                   0x40, 0x20, 0x50, 0x48, 0x4C, 0x0E, 0x0B, 0x07, 0xFF, 0x80}));
  // The trailer: plain size 24, then the XXH64 of the text.
  EXPECT_EQ(Bytes(frame.end() - kTrailer, frame.end()),
            (Bytes{0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x29, 0xCF, 0x37, 0x9A, 0xFD, 0xAC, 0x4F,
                   0x28}));
}

// A content size sets flag bit 0 and comes as 8 bytes between the block
// size and the header check, which covers it; the rest is unchanged.
TEST(Frame, ExactBytesWithAContentSize) {
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes plain_frame = frame_of(text, nie9(), 16u << 20);
  Bytes sized;
  ASSERT_EQ(compress_frame(text, FrameHeader{nie9(), 16u << 20, text.size()}, sized),
            FrameStatus::ok);
  ASSERT_EQ(sized.size(), plain_frame.size() + 8);
  Bytes head(kNie9Header.begin(), kNie9Header.begin() + 28);
  head[5] = 0x01;
  const Bytes size = {0, 0, 0, 0, 0, 0, 0, 0x18};
  head.insert(head.end(), size.begin(), size.end());
  FrameChecksum check;
  check.update(head);
  const std::uint32_t low = static_cast<std::uint32_t>(check.digest());
  head.insert(head.end(),
              {static_cast<std::uint8_t>(low >> 24), static_cast<std::uint8_t>(low >> 16),
               static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low)});
  EXPECT_EQ(Bytes(sized.begin(), sized.begin() + kFrameHeaderWithSize), head);
  EXPECT_EQ(Bytes(sized.begin() + kFrameHeaderWithSize, sized.end()),
            Bytes(plain_frame.begin() + kHeader, plain_frame.end()));

  // The reader takes the header in two pieces and reports the size.
  FrameReader reader;
  Bytes plain;
  ASSERT_EQ(reader.take({sized.data(), kHeader}, plain), FrameStatus::ok);
  EXPECT_EQ(reader.part(), FrameReader::Part::header);
  ASSERT_EQ(reader.wanted(), 8u);
  ASSERT_EQ(reader.take({sized.data() + kHeader, 8}, plain), FrameStatus::ok);
  EXPECT_EQ(reader.header().content_size, std::optional<std::uint64_t>(24));
  FrameHeader header;
  ASSERT_EQ(decompress_frame(sized, plain, &header), FrameStatus::ok);
  EXPECT_TRUE(plain == text);
  EXPECT_EQ(header.content_size, std::optional<std::uint64_t>(24));
  ASSERT_EQ(decompress_frame(plain_frame, plain, &header), FrameStatus::ok);
  EXPECT_FALSE(header.content_size.has_value());
}

// Each block's payload is the stream alzw::compress writes for its bytes
// alone, so blocks can be coded apart; the adaptive mode starts afresh.
TEST(Frame, BlocksAreIndependentStreamsOverRealFiles) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP()
      << "one thread over the whole corpus: slow under ThreadSanitizer and nothing to race";
#endif
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ALZW_CORPUS_DIR;
  Settings tak16;
  tak16.max_width = 16;
  for (const auto& path : files) {
    const Bytes input = read_file(path);
    for (const std::uint32_t block_size : {4096u, 65536u, 16u << 20}) {
      const Bytes frame = frame_of(input, tak16, block_size);
      Bytes back;
      FrameHeader header;
      ASSERT_EQ(decompress_frame(frame, back, &header), FrameStatus::ok) << path;
      EXPECT_TRUE(back == input) << path << " " << block_size;
      EXPECT_EQ(header.block_size, block_size);
      EXPECT_EQ(header.settings.max_width, 16);

      std::size_t at = kHeader;
      for (std::size_t plain_at = 0; plain_at < input.size(); plain_at += block_size) {
        const Bytes block(input.begin() + plain_at,
                          input.begin() + std::min(input.size(), plain_at + block_size));
        const std::uint32_t packed = (std::uint32_t{frame[at + 6]} << 24) | (frame[at + 7] << 16) |
                                     (frame[at + 8] << 8) | frame[at + 9];
        const Bytes payload(frame.begin() + at + kBlockHeader,
                            frame.begin() + at + kBlockHeader + packed);
        if (frame[at] == 1) {
          EXPECT_TRUE(payload == encode_bytes(block, tak16, false).packed) << path;
        } else {
          EXPECT_EQ(frame[at], 2);
          EXPECT_TRUE(payload == block);
        }
        at += kBlockHeader + packed;
      }
      EXPECT_EQ(at + kTrailer, frame.size());
    }
  }
}

TEST(Frame, IncompressibleBlocksAreStored) {
  for (const int width : {9, 12, 16}) {
    Settings s;
    s.max_width = width;
    const Bytes input = random_bytes(100000, width);
    const Bytes frame = frame_of(input, s, 40000);
    // Three stored blocks: the bytes, 14 per block and 50 per frame.
    EXPECT_EQ(frame.size(), input.size() + 3 * kBlockHeader + kHeader + kTrailer);
    EXPECT_EQ(frame[kHeader], 2);
    Bytes back;
    EXPECT_EQ(decompress_frame(frame, back), FrameStatus::ok);
    EXPECT_TRUE(back == input);
  }
}

TEST(Frame, BlocksMayRecordSettingsOfTheirOwn) {
  Settings tak12;
  Settings nie16 = nie9();
  nie16.max_width = 16;
  const Bytes a = to_bytes(std::string(3000, 'a') + "abracadabra");
  const Bytes b = to_bytes("to be or not to be, to be or not to be, that is the question");
  Bytes frame;
  ASSERT_EQ(write_frame_header(FrameHeader{tak12, 4096, {}}, frame), FrameStatus::ok);
  BlockInfo info;
  ASSERT_EQ(write_block(a, nie16, true, frame, &info), FrameStatus::ok);
  EXPECT_EQ(info.kind, BlockKind::coded);
  ASSERT_EQ(write_block(b, tak12, false, frame), FrameStatus::ok);
  FrameChecksum sum;
  sum.update(a);
  sum.update(b);
  ASSERT_EQ(write_frame_trailer(a.size() + b.size(), sum.digest(), frame), FrameStatus::ok);
  Bytes back;
  ASSERT_EQ(decompress_frame(frame, back), FrameStatus::ok);
  EXPECT_TRUE(back == cat({a, b}));
  // The first payload is the NIE 16 stream: read with the frame's TAK 12 it
  // would be another one.
  EXPECT_TRUE(
      Bytes(frame.begin() + kHeader + 32, frame.begin() + kHeader + 32 + info.packed_size) ==
      encode_bytes(a, nie16, false).packed);
}

TEST(Frame, WriterRefusesWhatNoReaderTakes) {
  Bytes out;
  Settings bad;
  bad.max_width = 25;
  EXPECT_EQ(write_frame_header(FrameHeader{bad, 4096, {}}, out), FrameStatus::bad_settings);
  EXPECT_EQ(write_frame_header(FrameHeader{Settings{}, 0, {}}, out), FrameStatus::bad_block_size);
  EXPECT_EQ(write_frame_header(FrameHeader{Settings{}, kMaxBlockSize + 1, {}}, out),
            FrameStatus::bad_block_size);
  EXPECT_EQ(write_block({}, Settings{}, false, out), FrameStatus::bad_block_size);
  EXPECT_TRUE(out.empty());
}

void expect_damage_found(const Bytes& input, const Bytes& frame, std::size_t header_size) {
  ASSERT_EQ(frame[header_size], 1);
  Bytes out;
  for (std::size_t n = 0; n < frame.size(); ++n) {
    const FrameStatus status = decompress_frame({frame.data(), n}, out);
    EXPECT_EQ(status, FrameStatus::cut_short) << "cut at " << n;
  }
  int unchanged = 0;
  for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
    Bytes damaged = frame;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    const FrameStatus status = decompress_frame(damaged, out);
    if (status == FrameStatus::ok) {
      // Only a padding bit after an end code changes nothing.
      EXPECT_TRUE(out == input) << "bit " << bit;
      EXPECT_GE(bit / 8, header_size) << "bit " << bit;
      EXPECT_LT(bit / 8, frame.size() - kTrailer) << "bit " << bit;
      ++unchanged;
    }
  }
  EXPECT_LT(unchanged, 16);
}

// A small frame of three blocks (coded, coded, stored) cut at every length
// and with every single bit flipped: never ok with other bytes.
TEST(Frame, EveryCutAndEveryFlippedBitIsFound) {
  Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#TOBE");
  const Bytes noise = random_bytes(30, 7);
  input.insert(input.end(), noise.begin(), noise.end());
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "with a content size" : "without a content size");
    const FrameHeader header{Settings{}, 27,
                             sized ? std::optional<std::uint64_t>(input.size()) : std::nullopt};
    Bytes frame;
    ASSERT_EQ(compress_frame(input, header, frame), FrameStatus::ok);
    expect_damage_found(input, frame, header.size());
  }
}

TEST(Frame, AContentSizeTheBlocksBreakIsFound) {
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#TOBE");
  const Bytes frame = frame_of(text, Settings{}, 27);
  const Bytes body(frame.begin() + kHeader, frame.end());
  // The same blocks under a header that claims another size, its check right.
  const auto claiming = [&](std::uint64_t claimed) {
    Bytes out;
    EXPECT_EQ(write_frame_header(FrameHeader{Settings{}, 27, claimed}, out), FrameStatus::ok);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Bytes flagged = frame;  // flag bit 1: a field no version defines
  flagged[5] = 0x02;
  Bytes out;
  const std::vector<std::pair<Bytes, FrameStatus>> cases = {
      {claiming(text.size()), FrameStatus::ok},
      {claiming(text.size() + 1), FrameStatus::bad_trailer},
      {claiming(text.size() - 1), FrameStatus::bad_block},  // the second block passes it
      {claiming(26), FrameStatus::bad_block},
      {claiming(0), FrameStatus::bad_block},
      {flagged, FrameStatus::bad_header},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(decompress_frame(bytes, out), expected);
    FrameDecoder decoder;
    ASSERT_EQ(decoder.start({}), FrameStatus::ok);
    InBuffer in{bytes.data(), bytes.size(), 0};
    Bytes room(1000);
    OutBuffer to{room.data(), room.size(), 0};
    EXPECT_EQ(decoder.decompress(in, to, true), expected);
  }
}

TEST(Frame, ForeignAndDamagedInputs) {
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes frame = frame_of(text, Settings{}, 4096);
  Bytes out;
  // Headerless packed files of any width and input, the empty one included.
  for (const int width : {9, 12, 16}) {
    Settings s;
    s.max_width = width;
    for (const Bytes& input : {Bytes{}, text, random_bytes(1000, 3)}) {
      Bytes packed = encode_bytes(input, s, false).packed;
      packed.resize(std::max<std::size_t>(packed.size(), kHeader + kTrailer), 0);
      EXPECT_EQ(decompress_frame(packed, out), FrameStatus::not_a_frame);
    }
  }
  Bytes later = frame;
  later[4] = 2;
  Bytes flagged = frame;
  flagged[5] = 1;
  Bytes appended = frame;
  appended.push_back(0);
  Bytes after_twice = cat({frame, frame});
  after_twice.push_back(0);
  const std::vector<std::pair<Bytes, FrameStatus>> cases = {
      {later, FrameStatus::bad_version},      {flagged, FrameStatus::bad_header},
      {appended, FrameStatus::trailing_data}, {after_twice, FrameStatus::trailing_data},
      {{}, FrameStatus::cut_short},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(decompress_frame(bytes, out), expected);
  // Frames one after another restore as one stream.
  EXPECT_EQ(decompress_frame(cat({frame, frame}), out), FrameStatus::ok);
  EXPECT_TRUE(out == cat({text, text}));
}

// A block header that claims a huge block is refused before anything is
// allocated for it, however large the frame's block size.
TEST(Frame, ReaderTrustsNoSizeItHasNotChecked) {
  FrameReader reader;
  Bytes header;
  ASSERT_EQ(write_frame_header(FrameHeader{Settings{}, 100, {}}, header), FrameStatus::ok);
  Bytes plain;
  ASSERT_EQ(reader.take(header, plain), FrameStatus::ok);
  EXPECT_EQ(reader.wanted(), 2u);
  // A valid block header for 101 bytes: its check is right, its size is not.
  Bytes block;
  ASSERT_EQ(write_block(random_bytes(101, 1), Settings{}, false, block), FrameStatus::ok);
  ASSERT_EQ(reader.take({block.data(), 2}, plain), FrameStatus::ok);
  EXPECT_EQ(reader.take({block.data() + 2, 12}, plain), FrameStatus::bad_block);
  EXPECT_EQ(reader.take({block.data() + 14, 1}, plain), FrameStatus::bad_block);
}

}  // namespace
}  // namespace alzw::test
