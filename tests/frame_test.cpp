// The .alzw frame through alzw.h: exact bytes, payloads that are the
// headerless stream, stored blocks, and damage of every kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "frame/frame_layout.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr std::size_t kHeader = kFrameHeaderSize;
constexpr std::size_t kTrailer = kFrameTrailerSize;
constexpr std::size_t kBlockHeader = 14;
constexpr std::size_t kCheckBlock = 18;  // a plain check before every block

Settings nie9() {
  Settings s;
  s.adaptive = false;
  s.max_width = 9;
  return s;
}

Bytes frame_of(const Bytes& input, const Settings& settings, std::uint32_t block_size) {
  Bytes out;
  EXPECT_EQ(compress_frame(input, FrameHeader{settings, block_size, {}}, out), Status::ok);
  return out;
}

// The header of NIE 9 0 0 10 0 with 16 MiB blocks.
const Bytes kNie9Header = {0xA7, 0x4C, 0x5A, 0x57, 0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xEC, 0xCA, 0x1C, 0xD4};

std::uint64_t checksum_of(const Bytes& bytes) {
  FrameChecksum sum;
  sum.update(bytes);
  return sum.digest();
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A version-1 frame as the block-wise writer calls lay it out, whatever its
// size: the header, one block of `input` (none when empty), the trailer.
Bytes frame_by_blocks(const Bytes& input, const FrameHeader& header) {
  Bytes out;
  EXPECT_EQ(write_frame_header(header, out), Status::ok);
  if (!input.empty()) EXPECT_EQ(write_block(input, header.settings, false, out), Status::ok);
  FrameChecksum sum;
  sum.update(input);
  EXPECT_EQ(write_frame_trailer(input.size(), sum.digest(), out), Status::ok);
  return out;
}

TEST(Frame, ExactBytes) {
  Settings s = nie9();
  const FrameHeader header{s, 16u << 20, {}};
  // The empty input: no block, and the XXH64 of no bytes.
  EXPECT_EQ(
      frame_by_blocks({}, header),
      cat({kNie9Header,
           {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xEF, 0x46, 0xDB, 0x37, 0x51, 0xD8, 0xE9, 0x99}}));

  // The plain check: kind 0x80, plain 0, packed 4, its header check, then
  // the low 32 bits of the text's XXH64 (the trailer's checksum below).
  // Then a coded block: kind 1, plain 24, packed 20, its check, then exactly
  // the nine-argument program's packed file for these bytes at NIE 9.
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes frame = frame_by_blocks(text, header);
  ASSERT_EQ(frame.size(), kHeader + kCheckBlock + kBlockHeader + 20 + kTrailer);
  EXPECT_TRUE(Bytes(frame.begin(), frame.begin() + kHeader) == kNie9Header);
  EXPECT_EQ(Bytes(frame.begin() + kHeader, frame.begin() + kHeader + kCheckBlock),
            (Bytes{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xA6, 0x61, 0xD3,
                   0x9A, 0xFD, 0xAC, 0x4F, 0x28}));
  const std::size_t block = kHeader + kCheckBlock;
  EXPECT_EQ(
      Bytes(frame.begin() + block, frame.begin() + block + kBlockHeader),
      (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x14, 0x30, 0xA1, 0x91, 0x92}));
  EXPECT_EQ(Bytes(frame.begin() + block + kBlockHeader, frame.end() - kTrailer),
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
  const Bytes plain_frame = frame_by_blocks(text, FrameHeader{nie9(), 16u << 20, {}});
  const Bytes sized = frame_by_blocks(text, FrameHeader{nie9(), 16u << 20, text.size()});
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

  // The reader takes the header in two pieces, its start telling the rest,
  // and reports the size.
  FrameReader reader;
  Bytes plain;
  ASSERT_EQ(reader.take({sized.data(), 6}, plain), Status::ok);
  EXPECT_EQ(reader.part(), FrameReader::Part::header);
  ASSERT_EQ(reader.wanted(), kFrameHeaderWithSize - 6);
  ASSERT_EQ(reader.take({sized.data() + 6, kFrameHeaderWithSize - 6}, plain), Status::ok);
  EXPECT_EQ(reader.header().content_size, std::optional<std::uint64_t>(24));
  FrameHeader header;
  ASSERT_EQ(decompress_frame(sized, plain, &header), Status::ok);
  EXPECT_TRUE(plain == text);
  EXPECT_EQ(header.content_size, std::optional<std::uint64_t>(24));
  ASSERT_EQ(decompress_frame(plain_frame, plain, &header), Status::ok);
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
      ASSERT_EQ(decompress_frame(frame, back, &header), Status::ok) << path;
      EXPECT_TRUE(back == input) << path << " " << block_size;
      EXPECT_EQ(header.block_size, block_size);
      EXPECT_EQ(header.settings.max_width, 16);

      std::size_t at = kHeader;
      for (std::size_t plain_at = 0; plain_at < input.size(); plain_at += block_size) {
        const Bytes block(input.begin() + plain_at,
                          input.begin() + std::min(input.size(), plain_at + block_size));
        // Its plain check first.
        EXPECT_EQ(frame[at], frame::kPlainCheckKind);
        EXPECT_EQ(frame::get32(frame.data() + at + kBlockHeader),
                  static_cast<std::uint32_t>(checksum_of(block)));
        at += kCheckBlock;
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
    // Three stored blocks: the bytes, 14 per block and its plain check's 18,
    // and 50 per frame.
    EXPECT_EQ(frame.size(), input.size() + 3 * (kCheckBlock + kBlockHeader) + kHeader + kTrailer);
    EXPECT_EQ(frame[kHeader + kCheckBlock], 2);
    Bytes back;
    EXPECT_EQ(decompress_frame(frame, back), Status::ok);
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
  ASSERT_EQ(write_frame_header(FrameHeader{tak12, 4096, {}}, frame), Status::ok);
  BlockInfo info;
  ASSERT_EQ(write_block(a, nie16, true, frame, &info), Status::ok);
  EXPECT_EQ(info.kind, BlockKind::coded);
  ASSERT_EQ(write_block(b, tak12, false, frame), Status::ok);
  FrameChecksum sum;
  sum.update(a);
  sum.update(b);
  ASSERT_EQ(write_frame_trailer(a.size() + b.size(), sum.digest(), frame), Status::ok);
  Bytes back;
  ASSERT_EQ(decompress_frame(frame, back), Status::ok);
  EXPECT_TRUE(back == cat({a, b}));
  // The first payload is the NIE 16 stream: read with the frame's TAK 12 it
  // would be another one.
  EXPECT_TRUE(Bytes(frame.begin() + kHeader + kCheckBlock + 32,
                    frame.begin() + kHeader + kCheckBlock + 32 + info.packed_size) ==
              encode_bytes(a, nie16, false).packed);
}

TEST(Frame, WriterRefusesWhatNoReaderTakes) {
  Bytes out;
  Settings bad;
  bad.max_width = 25;
  EXPECT_EQ(write_frame_header(FrameHeader{bad, 4096, {}}, out), Status::bad_settings);
  EXPECT_EQ(write_frame_header(FrameHeader{Settings{}, 0, {}}, out), Status::bad_block_size);
  EXPECT_EQ(write_frame_header(FrameHeader{Settings{}, kMaxBlockSize + 1, {}}, out),
            Status::bad_block_size);
  EXPECT_EQ(write_block({}, Settings{}, false, out), Status::bad_block_size);
  EXPECT_TRUE(out.empty());
}

void expect_damage_found(const Bytes& input, const Bytes& frame, std::size_t header_size) {
  // A plain check, then a coded block.
  ASSERT_EQ(frame[header_size], frame::kPlainCheckKind);
  ASSERT_EQ(frame[header_size + frame::kCheckBlockSize], 1);
  Bytes out;
  for (std::size_t n = 0; n < frame.size(); ++n) {
    const Status status = decompress_frame({frame.data(), n}, out);
    EXPECT_EQ(status, Status::cut_short) << "cut at " << n;
  }
  int unchanged = 0;
  for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
    Bytes damaged = frame;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    const Status status = decompress_frame(damaged, out);
    if (status == Status::ok) {
      // Only a padding bit after an end code changes nothing.
      EXPECT_TRUE(out == input) << "bit " << bit;
      EXPECT_GE(bit / 8, header_size) << "bit " << bit;
      EXPECT_LT(bit / 8, frame.size() - kTrailer) << "bit " << bit;
      ++unchanged;
    }
  }
  EXPECT_LT(unchanged, 16);
}

// The blocks of `frame` walked from their headers (payloads passed over, as
// a block-wise reader does) and each restored on its own, in order: the
// first failure, else ok with `out` their bytes joined.
Status restore_block_by_block(const Bytes& frame, Bytes& out) {
  out.clear();
  FrameReader reader;
  Bytes none;
  std::size_t at = 0;
  while (!reader.done()) {
    const std::size_t n = std::min(reader.wanted(), frame.size() - at);
    if (reader.part() == FrameReader::Part::payload) {
      if (n < reader.wanted()) return Status::cut_short;
      Bytes plain;
      const Status restored = restore_block(reader.block(), {frame.data() + at, n}, plain);
      if (restored != Status::ok) return restored;
      out.insert(out.end(), plain.begin(), plain.end());
      if (reader.skip_payload() != Status::ok) return Status::bad_block;
    } else {
      const Status status = reader.take({frame.data() + at, n}, none);
      if (status != Status::ok) return status;
    }
    at += n;
  }
  return at == frame.size() ? Status::ok : Status::trailing_data;
}

// Every block carries a check of its plain bytes, so a reader that restores
// blocks on their own, and never sees the frame's checksum, still finds
// every flipped bit in a block (coded or stored) or restores the same bytes.
TEST(Frame, EveryFlippedBitIsFoundBlockByBlock) {
  Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#TOBE");
  const Bytes noise = random_bytes(30, 7);
  input.insert(input.end(), noise.begin(), noise.end());
  const FrameHeader header{Settings{}, 27, {}};
  Bytes frame;
  ASSERT_EQ(compress_frame(input, header, frame), Status::ok);
  Bytes out;
  ASSERT_EQ(restore_block_by_block(frame, out), Status::ok);
  ASSERT_TRUE(out == input);
  int found = 0;
  for (std::size_t bit = header.size() * 8; bit < (frame.size() - kTrailer) * 8; ++bit) {
    Bytes damaged = frame;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    if (restore_block_by_block(damaged, out) == Status::ok) {
      EXPECT_TRUE(out == input) << "bit " << bit;
    } else {
      ++found;
    }
  }
  // All but a few padding bits after an end code.
  EXPECT_GT(found, static_cast<int>((frame.size() - header.size() - kTrailer) * 8) - 16);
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
    ASSERT_EQ(compress_frame(input, header, frame), Status::ok);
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
    EXPECT_EQ(write_frame_header(FrameHeader{Settings{}, 27, claimed}, out), Status::ok);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Bytes flagged = frame;  // flag bit 1: a field no version defines
  flagged[5] = 0x02;
  Bytes out;
  const std::vector<std::pair<Bytes, Status>> cases = {
      {claiming(text.size()), Status::ok},
      {claiming(text.size() + 1), Status::bad_trailer},
      {claiming(text.size() - 1), Status::bad_block},  // the second block passes it
      {claiming(26), Status::bad_block},
      {claiming(0), Status::bad_block},
      {flagged, Status::bad_header},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(decompress_frame(bytes, out), expected);
    FrameDecoder decoder;
    ASSERT_EQ(decoder.start({}), Status::ok);
    InBuffer in{bytes.data(), bytes.size(), 0};
    Bytes room(1000);
    OutBuffer to{room.data(), room.size(), 0};
    EXPECT_EQ(decoder.decompress(in, to, true), expected);
  }
}

TEST(Frame, ForeignAndDamagedInputs) {
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes frame = frame_of(text, Settings{}, 16);  // two blocks: not a small frame
  Bytes out;
  // Headerless packed files of any width and input, the empty one included.
  for (const int width : {9, 12, 16}) {
    Settings s;
    s.max_width = width;
    for (const Bytes& input : {Bytes{}, text, random_bytes(1000, 3)}) {
      Bytes packed = encode_bytes(input, s, false).packed;
      packed.resize(std::max<std::size_t>(packed.size(), kHeader + kTrailer), 0);
      EXPECT_EQ(decompress_frame(packed, out), Status::not_a_frame);
    }
  }
  Bytes later = frame;  // damage: the header is sound with version 1 again
  later[4] = 3;
  Bytes flagged = frame;
  flagged[5] = 1;
  Bytes appended = frame;
  appended.push_back(0);
  Bytes after_twice = cat({frame, frame});
  after_twice.push_back(0);
  const std::vector<std::pair<Bytes, Status>> cases = {
      {later, Status::bad_version},      {flagged, Status::bad_header},
      {appended, Status::trailing_data}, {after_twice, Status::trailing_data},
      {{}, Status::cut_short},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(decompress_frame(bytes, out), expected);
  // Frames one after another restore as one stream.
  EXPECT_EQ(decompress_frame(cat({frame, frame}), out), Status::ok);
  EXPECT_TRUE(out == cat({text, text}));
}

// A block header for `plain` bytes and a payload of `packed`, recording
// `own` settings when given, its check made right: a crafted block is wrong
// only where a test makes it so.
Bytes block_header(BlockKind kind, std::uint32_t plain, std::uint32_t packed,
                   const Bytes& own = {}) {
  Bytes head(frame::kBlockHeaderSize - 4);
  head[0] = static_cast<std::uint8_t>(kind);
  head[1] = own.empty() ? 0 : frame::kOwnSettings;
  frame::put32(&head[2], plain);
  frame::put32(&head[6], packed);
  head.insert(head.end(), own.begin(), own.end());
  head.resize(head.size() + 4);
  frame::put32(&head[head.size() - 4], frame::header_check({head.data(), head.size() - 4}));
  return head;
}

Bytes settings_bytes(const Settings& settings) {
  Bytes bytes(frame::kSettingsSize);
  frame::put_settings(bytes.data(), settings);
  return bytes;
}

Bytes header_bytes(const FrameHeader& header) {
  Bytes bytes;
  EXPECT_EQ(write_frame_header(header, bytes), Status::ok);
  return bytes;
}

Bytes trailer_bytes(std::uint64_t plain_size, std::uint64_t checksum) {
  Bytes bytes;
  EXPECT_EQ(write_frame_trailer(plain_size, checksum, bytes), Status::ok);
  return bytes;
}

// The frame decoder on `workers`, fed `piece` bytes at a time.
Status decode_in_pieces(const Bytes& frame, unsigned workers, std::size_t piece) {
  FrameDecoder decoder;
  if (decoder.start({workers, false}) != Status::ok) return Status::no_memory;
  Bytes room(1 << 16);
  for (std::size_t at = 0;;) {
    const std::size_t n = std::min(piece, frame.size() - at);
    InBuffer in{frame.data() + at, n, 0};
    OutBuffer out{room.data(), room.size(), 0};
    const Status status = decoder.decompress(in, out, at + n == frame.size());
    at += in.pos;
    if (status != Status::needs_input && status != Status::needs_output) return status;
  }
}

// How each way of restoring takes `frame`, named: the one-shot call, the
// frame decoder a byte at a time (each payload restored as it arrives) and
// on two workers (each restored whole), the frame reader, and each block
// the reader reaches restored alone, by restore_block and by
// restore_block_start for all its bytes (the first failure of any).
std::vector<std::pair<std::string, Status>> every_restore(const Bytes& frame) {
  Bytes out;
  std::vector<std::pair<std::string, Status>> ways = {
      {"decompress_frame", decompress_frame(frame, out)},
      {"byte at a time", decode_in_pieces(frame, 0, 1)},
      {"two workers", decode_in_pieces(frame, 2, frame.size())},
  };
  FrameReader reader;
  Status read = Status::ok;
  std::optional<Status> alone, start;
  for (std::size_t at = 0; read == Status::ok && !reader.done();) {
    const std::size_t n = std::min(reader.wanted(), frame.size() - at);
    const std::span<const std::uint8_t> piece{frame.data() + at, n};
    if (reader.part() == FrameReader::Part::payload && n == reader.wanted()) {
      const BlockInfo& block = reader.block();
      if (alone.value_or(Status::ok) == Status::ok) {
        alone = restore_block(block, piece, out);
      }
      if (start.value_or(Status::ok) == Status::ok) {
        start = restore_block_start(block, piece, block.plain_size, out);
      }
    }
    read = reader.take(piece, out);
    at += n;
  }
  ways.emplace_back("frame reader", read);
  if (alone) ways.emplace_back("restore_block", *alone);
  if (start) ways.emplace_back("restore_block_start", *start);
  return ways;
}

void expect_every_restore(const Bytes& frame, Status expected, const std::string& what) {
  for (const auto& [way, status] : every_restore(frame)) {
    EXPECT_EQ(status, expected) << what << ", " << way;
  }
}

// The bytes of a stream after its end code's last bit: padding alone.
std::size_t padding_alone(const EncodeResult& coded) {
  return coded.packed.size() - (coded.packed_bits + 7) / 8;
}

// A coded payload is exactly its stream: one that lacks the last bytes of
// its padding, even bytes that hold padding alone (which a headerless file
// may lose), or has bytes after it, is a damaged block to every reader,
// though its stream restores the block's bytes whole. So a frame has one
// length. 11 bytes of `a` at NIE 12 end in a byte of padding alone; codes
// of 16 bits or more can end in two.
TEST(Frame, ACodedPayloadIsExactlyItsStream) {
  const Settings nie16{false, 16, 0, 0, 10, 0};
  Bytes long_prose = prose(70000, 4);
  while (padding_alone(encode_bytes(long_prose, nie16, false)) != 2) long_prose.pop_back();
  struct Sample {
    const char* name;
    Bytes plain;
    Settings settings;
  } const samples[] = {
      {"11 a at NIE 12", repeated(11, 'a'), Settings{false, 12, 0, 0, 10, 0}},
      {"text at TAK 9", to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#TOBE"),
       Settings{true, 9, 0, 0, 1, 0}},
      {"prose at TAK 16", prose(5000, 3), Settings{true, 16, 0, 0, 100, 0}},
      {"prose at NIE 16", long_prose, nie16},
  };
  std::set<std::size_t> tails;
  for (const Sample& sample : samples) {
    const EncodeResult coded = encode_bytes(sample.plain, sample.settings, false);
    const Bytes& stream = coded.packed;
    ASSERT_LT(stream.size(), sample.plain.size()) << sample.name;
    const std::uint32_t plain = static_cast<std::uint32_t>(sample.plain.size());
    const auto frame_with = [&](std::size_t packed, const Bytes& after) {
      Bytes payload(stream.begin(), stream.begin() + static_cast<long>(packed));
      payload.insert(payload.end(), after.begin(), after.end());
      return cat({header_bytes(FrameHeader{sample.settings, plain, {}}),
                  block_header(BlockKind::coded, plain, static_cast<std::uint32_t>(payload.size())),
                  payload, trailer_bytes(plain, checksum_of(sample.plain))});
    };
    expect_every_restore(frame_with(stream.size(), {}), Status::ok, sample.name);
    const std::size_t tail = padding_alone(coded);
    tails.insert(tail);
    for (std::size_t less = 1; less <= tail + 1; ++less) {
      expect_every_restore(frame_with(stream.size() - less, {}), Status::bad_block,
                           std::string(sample.name) + ", " + std::to_string(less) + " less");
    }
    for (const Bytes& after : {Bytes{0x00}, Bytes{0x00, 0x00}}) {
      expect_every_restore(
          frame_with(stream.size(), after), Status::bad_block,
          std::string(sample.name) + ", " + std::to_string(after.size()) + " more");
    }
  }
  EXPECT_EQ(tails, (std::set<std::size_t>{0, 1, 2}));
}

// What a reader takes that the program never writes but a writer calling
// write_block may, as every version of it could: a block shorter than the
// block size before the last, and a stored block that records its settings
// (which must still be valid settings).
TEST(Frame, ReadersTakeEveryBlockWriteBlockWrites) {
  const Settings tak12;
  const Bytes text = to_bytes("to be or not to be, to be or not to be, that is the question");
  const Bytes noise = random_bytes(50, 9);
  const auto frame_of_blocks = [&](std::uint32_t block_size, const std::vector<Bytes>& plains,
                                   bool record) {
    Bytes frame = header_bytes(FrameHeader{tak12, block_size, {}});
    Bytes all;
    for (const Bytes& plain : plains) {
      EXPECT_EQ(write_block(plain, tak12, record, frame), Status::ok);
      all.insert(all.end(), plain.begin(), plain.end());
    }
    return cat({frame, trailer_bytes(all.size(), checksum_of(all))});
  };
  // Short blocks first, then one of the whole block size.
  expect_every_restore(frame_of_blocks(100, {noise, text, repeated(100, 'x')}, false), Status::ok,
                       "short blocks before the last");
  // Incompressible bytes told to record their settings: stored with them.
  BlockInfo info;
  Bytes block;
  ASSERT_EQ(write_block(noise, tak12, true, block, &info), Status::ok);
  EXPECT_EQ(info.kind, BlockKind::stored);
  EXPECT_TRUE(info.own_settings);
  ASSERT_EQ(block[kCheckBlock + 1], frame::kOwnSettings);
  expect_every_restore(frame_of_blocks(4096, {text, noise}, true), Status::ok,
                       "a stored block with settings");
  // The same block recording settings no reader takes.
  Bytes bad_settings = settings_bytes(tak12);
  bad_settings[0] = 2;  // adaptive is 0 or 1
  expect_every_restore(cat({header_bytes(FrameHeader{tak12, 4096, {}}),
                            block_header(BlockKind::stored, 50, 50, bad_settings), noise,
                            trailer_bytes(50, checksum_of(noise))}),
                       Status::bad_block, "a stored block with bad settings");
}

// Each trailer covers its own frame alone: frames one after another read as
// one stream, and a trailer that counts the frames before it, in its plain
// size, its checksum or its frame's content size, is damaged.
TEST(Frame, EachTrailerCoversItsOwnFrame) {
  const Bytes a = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes b = to_bytes("to be or not to be, that is the question");
  const Bytes first = frame_of(a, Settings{}, 16);
  const auto second = [&](std::optional<std::uint64_t> content, std::uint64_t plain,
                          std::uint64_t checksum) {
    Bytes frame;
    EXPECT_EQ(compress_frame(b, FrameHeader{Settings{}, 16, {}}, frame), Status::ok);
    Bytes body(frame.begin() + kHeader, frame.end() - kTrailer);
    return cat({first, header_bytes(FrameHeader{Settings{}, 16, content}), body,
                trailer_bytes(plain, checksum)});
  };
  const std::uint64_t both = a.size() + b.size();
  Bytes out;
  ASSERT_EQ(decompress_frame(second(b.size(), b.size(), checksum_of(b)), out), Status::ok);
  EXPECT_TRUE(out == cat({a, b}));
  const struct {
    const char* name;
    Bytes frames;
    Status status;
  } cases[] = {
      {"own frame", second({}, b.size(), checksum_of(b)), Status::ok},
      {"plain size of both", second({}, both, checksum_of(b)), Status::bad_trailer},
      {"checksum of both", second({}, b.size(), checksum_of(cat({a, b}))), Status::bad_checksum},
      {"content size of both", second(both, both, checksum_of(b)), Status::bad_trailer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decompress_frame(c.frames, out), c.status) << c.name;
    EXPECT_EQ(decode_in_pieces(c.frames, 2, 5), c.status) << c.name;
  }
}

// A block header that claims a huge block is refused before anything is
// allocated for it, however large the frame's block size.
TEST(Frame, ReaderTrustsNoSizeItHasNotChecked) {
  FrameReader reader;
  Bytes header;
  ASSERT_EQ(write_frame_header(FrameHeader{Settings{}, 100, {}}, header), Status::ok);
  Bytes plain;
  ASSERT_EQ(reader.take({header.data(), 6}, plain), Status::ok);
  ASSERT_EQ(reader.take({header.data() + 6, header.size() - 6}, plain), Status::ok);
  EXPECT_EQ(reader.wanted(), 2u);
  // A valid block header for 101 bytes: its check is right, its size is not.
  Bytes block;
  ASSERT_EQ(write_block(random_bytes(101, 1), Settings{}, false, block), Status::ok);
  // Its plain check, then the block.
  ASSERT_EQ(reader.take({block.data(), 2}, plain), Status::ok);
  ASSERT_EQ(reader.wanted(), kCheckBlock - 2);
  ASSERT_EQ(reader.take({block.data() + 2, kCheckBlock - 2}, plain), Status::ok);
  ASSERT_EQ(reader.take({block.data() + kCheckBlock, 2}, plain), Status::ok);
  EXPECT_EQ(reader.take({block.data() + kCheckBlock + 2, 12}, plain), Status::bad_block);
  EXPECT_EQ(reader.take({block.data() + kCheckBlock + 14, 1}, plain), Status::bad_block);
}

// A block header of any kind and flags, its check made right, then its payload.
Bytes raw_block(std::uint8_t kind, std::uint8_t flags, std::uint32_t plain, const Bytes& payload) {
  Bytes block(frame::kBlockHeaderSize);
  block[0] = kind;
  block[1] = flags;
  frame::put32(&block[2], plain);
  frame::put32(&block[6], static_cast<std::uint32_t>(payload.size()));
  frame::put32(&block[10], frame::header_check({block.data(), 10}));
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

// The frame header's check made right again after a test changed its bytes.
Bytes rechecked_header(Bytes header) {
  const std::size_t n = header.size() - 4;
  frame::put32(&header[n], frame::header_check({header.data(), n}));
  return header;
}

const Bytes kGrowthText = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#TOBE");

// kGrowthText's two blocks of 27 bytes, coded, as compress_frame writes them.
std::pair<Bytes, Bytes> growth_blocks() {
  const std::span<const std::uint8_t> text(kGrowthText);
  Bytes first, second;
  EXPECT_EQ(write_block(text.first(27), Settings{}, false, first), Status::ok);
  EXPECT_EQ(write_block(text.subspan(27), Settings{}, false, second), Status::ok);
  return {first, second};
}

// A block of a kind from 0x80 on, which this reader does not know, is passed
// over wherever it stands, its flags and payload unread: every reader
// restores the same bytes with the same checksum as without it. Its header
// is checked all the same, and it holds no plain bytes.
TEST(FrameGrowth, AnUnknownSkippableBlockIsPassedOver) {
  const auto [first, second] = growth_blocks();
  const FrameHeader header{Settings{}, 27, {}};
  const FrameHeader sized{Settings{}, 27, kGrowthText.size()};
  const Bytes trailer = trailer_bytes(kGrowthText.size(), checksum_of(kGrowthText));
  Bytes written;
  ASSERT_EQ(compress_frame(kGrowthText, header, written), Status::ok);
  ASSERT_TRUE(written == cat({header_bytes(header), first, second, trailer}));

  // (0x80 is the plain check, which this reader knows.)
  const Bytes note = raw_block(0x81, 0x00, 0, to_bytes("a note no reader needs"));
  const Bytes odd = raw_block(0xFF, 0xFF, 0, {});
  const std::vector<std::pair<std::string, Bytes>> frames = {
      {"first", cat({header_bytes(header), note, first, second, trailer})},
      {"between", cat({header_bytes(header), first, odd, second, trailer})},
      {"last", cat({header_bytes(header), first, second, note, odd, trailer})},
      {"sized", cat({header_bytes(sized), first, note, second, trailer})},
      {"alone", cat({header_bytes(header), note, trailer_bytes(0, checksum_of({}))})},
  };
  for (const auto& [what, frame] : frames) {
    expect_every_restore(frame, Status::ok, what);
    Bytes out;
    ASSERT_EQ(decompress_frame(frame, out), Status::ok) << what;
    EXPECT_TRUE(out == (what == "alone" ? Bytes{} : kGrowthText)) << what;
    FrameDecoder decoder;
    ASSERT_EQ(decoder.start({}), Status::ok);
    InBuffer in{frame.data(), frame.size(), 0};
    Bytes room(1000);
    OutBuffer to{room.data(), room.size(), 0};
    EXPECT_EQ(decoder.decompress(in, to, true), Status::ok) << what;
    EXPECT_EQ(decoder.checksum(), checksum_of(Bytes(room.begin(), room.begin() + to.pos)));
    FrameReader reader;
    while (!reader.done()) {
      const std::span<const std::uint8_t> piece{frame.data() + reader.frame_size(),
                                                reader.wanted()};
      ASSERT_EQ(reader.take(piece, out), Status::ok) << what;
    }
    EXPECT_TRUE(reader.checksum_checked()) << what;
  }

  // Its header is covered by its check, and it restores no plain bytes
  // (the blocks alone are sound: the reader refuses the header).
  Bytes flipped = note;
  flipped[7] ^= 0x01;
  const Bytes bad = cat({header_bytes(header), first, flipped, second, trailer});
  const Bytes claims =
      cat({header_bytes(header), first, raw_block(0x80, 0, 1, {'x'}), second, trailer});
  for (const auto& [what, frame] : {std::pair{"a flipped bit", bad}, {"a plain size", claims}}) {
    for (const auto& [way, status] : every_restore(frame)) {
      if (way.starts_with("restore_block")) continue;
      EXPECT_EQ(status, Status::bad_block) << what << ", " << way;
    }
  }
  const Bytes whole = cat({header_bytes(header), note, first, second, trailer});
  Bytes out;
  for (std::size_t n = kHeader; n < kHeader + note.size(); ++n) {
    EXPECT_EQ(decompress_frame({whole.data(), n}, out), Status::cut_short) << n;
    EXPECT_EQ(
        decode_in_pieces({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)}, 2, 1),
        Status::cut_short)
        << n;
  }
}

// A newer version, a flag a reader must understand (the low four bits of
// the header's or a block's flags) or a block kind below 0x80 that this
// reader does not know: unsupported in every reader, never damage. The high
// four bits of the flags may be ignored. A header whose check does not hold
// is damage first: a flipped bit never reads as a newer writer's.
// The plain check (kind 0x80) stands right before the coded or stored block
// it covers. Blocks without one read as before; a check anywhere else, of
// another size, or of bytes the block does not restore to, is damage, and a
// must-understand flag of its own is a newer writer's.
TEST(FrameGrowth, APlainCheckCoversTheBlockAfterIt) {
  const auto [first, second] = growth_blocks();
  const FrameHeader header{Settings{}, 27, {}};
  const Bytes trailer = trailer_bytes(kGrowthText.size(), checksum_of(kGrowthText));
  const auto unchecked = [](const Bytes& block) {
    return Bytes(block.begin() + kCheckBlock, block.end());
  };
  const auto check_block = [](const Bytes& block) {
    return Bytes(block.begin(), block.begin() + kCheckBlock);
  };
  const auto check_of = [](const Bytes& plain, std::uint8_t flags) {
    Bytes value(4);
    frame::put32(value.data(), static_cast<std::uint32_t>(checksum_of(plain)));
    return raw_block(frame::kPlainCheckKind, flags, 0, value);
  };
  const Bytes a(kGrowthText.begin(), kGrowthText.begin() + 27);
  const Bytes b(kGrowthText.begin() + 27, kGrowthText.end());
  const Bytes note = raw_block(0x81, 0x00, 0, to_bytes("note"));
  const struct {
    const char* name;
    Bytes frame;
    Status status;
  } cases[] = {
      {"every block checked", cat({header_bytes(header), first, second, trailer}), Status::ok},
      {"none checked, as before",
       cat({header_bytes(header), unchecked(first), unchecked(second), trailer}), Status::ok},
      {"one checked", cat({header_bytes(header), unchecked(first), second, trailer}), Status::ok},
      {"an ignorable flag of its own",
       cat({header_bytes(header), check_of(a, 0x10), unchecked(first), second, trailer}),
       Status::ok},
      {"the other block's check",
       cat({header_bytes(header), check_block(second), unchecked(first), second, trailer}),
       Status::bad_block},
      {"before the trailer",
       cat({header_bytes(header), first, second, check_block(second), trailer}), Status::bad_block},
      {"before another check",
       cat({header_bytes(header), check_block(first), first, second, trailer}), Status::bad_block},
      {"before a skippable block",
       cat({header_bytes(header), check_block(first), note, unchecked(first), second, trailer}),
       Status::bad_block},
      {"of 5 bytes",
       cat({header_bytes(header), raw_block(0x80, 0, 0, Bytes(5)), unchecked(first), second,
            trailer}),
       Status::bad_block},
      {"holding plain bytes",
       cat({header_bytes(header), raw_block(0x80, 0, 1, Bytes(4)), unchecked(first), second,
            trailer}),
       Status::bad_block},
      {"a must-understand flag of its own",
       cat({header_bytes(header), check_of(a, 0x02), unchecked(first), second, trailer}),
       Status::unsupported},
      {"a must-understand flag 0 of its own",
       cat({header_bytes(header), check_of(a, 0x01), unchecked(first), second, trailer}),
       Status::unsupported},
  };
  for (const auto& c : cases) {
    for (const auto& [way, status] : every_restore(c.frame)) {
      // A block restored alone is refused only for the wrong check; the
      // rest is the walk's to find.
      const bool alone = way.starts_with("restore_block");
      const bool payload_refused = std::string(c.name) == "the other block's check";
      EXPECT_EQ(status, alone && !payload_refused ? Status::ok : c.status) << c.name << ", " << way;
    }
  }
  // What the first block restores to, refused by the other block's check.
  Bytes out;
  BlockInfo info{BlockKind::coded,
                 27,
                 static_cast<std::uint32_t>(unchecked(first).size() - 14),
                 false,
                 Settings{},
                 static_cast<std::uint32_t>(checksum_of(b))};
  EXPECT_EQ(restore_block(info, {unchecked(first).data() + 14, info.packed_size}, out),
            Status::bad_block);
  info.plain_check = static_cast<std::uint32_t>(checksum_of(a));
  EXPECT_EQ(restore_block(info, {unchecked(first).data() + 14, info.packed_size}, out), Status::ok);
  EXPECT_TRUE(out == a);
}

TEST(FrameGrowth, WhatOnlyANewerReaderUnderstandsIsUnsupported) {
  const auto [first, second] = growth_blocks();
  const Bytes trailer = trailer_bytes(kGrowthText.size(), checksum_of(kGrowthText));
  const Bytes header = header_bytes(FrameHeader{Settings{}, 27, {}});
  const auto with_header_byte = [&](std::size_t at, std::uint8_t value) {
    Bytes changed = header;
    changed[at] = value;
    return cat({rechecked_header(changed), first, second, trailer});
  };
  // `first` with its flags or kind changed, its check made right.
  const auto with_block_byte = [&](std::size_t at, std::uint8_t value) {
    Bytes changed = first;
    changed[at] = value;
    frame::put32(&changed[10], frame::header_check({changed.data(), 10}));
    return cat({header, changed, second, trailer});
  };
  const auto flipped = [](Bytes bytes, std::size_t at, std::uint8_t bits) {
    bytes[at] ^= bits;
    return bytes;
  };
  ASSERT_EQ(first[1], 0);
  const std::vector<std::tuple<std::string, Bytes, Status>> cases = {
      {"version 4", with_header_byte(4, 4), Status::unsupported},
      {"version 255", with_header_byte(4, 255), Status::unsupported},
      {"version 0", with_header_byte(4, 0), Status::bad_version},
      {"version 3, check not remade", cat({flipped(header, 4, 0x02), first, second, trailer}),
       Status::bad_version},
      {"header flag 1", with_header_byte(5, 0x02), Status::unsupported},
      {"header flag 3", with_header_byte(5, 0x08), Status::unsupported},
      {"header flags 4-7", with_header_byte(5, 0xF0), Status::ok},
      {"block flag 1", with_block_byte(1, 0x02), Status::unsupported},
      {"block flag 3", with_block_byte(1, 0x08), Status::unsupported},
      {"block flags 4-7", with_block_byte(1, 0xF0), Status::ok},
      {"kind 3", with_block_byte(0, 3), Status::unsupported},
      {"kind 0x7F", with_block_byte(0, 0x7F), Status::unsupported},
      {"header flag 1, check not remade", cat({flipped(header, 5, 0x02), first, second, trailer}),
       Status::bad_header},
      {"block flag 1, check not remade", cat({header, flipped(first, 1, 0x02), second, trailer}),
       Status::bad_block},
      {"kind 0x41, check not remade", cat({header, flipped(first, 0, 0x40), second, trailer}),
       Status::bad_block},
  };
  for (const auto& [what, frame, expected] : cases) {
    expect_every_restore(frame, expected, what);
    Bytes out;
    if (decompress_frame(frame, out) == Status::ok) {
      EXPECT_TRUE(out == kGrowthText) << what;
    }
  }
  EXPECT_STREQ(describe(Status::unsupported), "made by a newer alzw: upgrade alzw to read it");
}

// Every cut of a small frame, and every flipped bit, is found by the frame
// decoder and by a block-wise reader, or restores the same bytes.
void expect_small_damage_found(const Bytes& input, const Bytes& frame) {
  Bytes out;
  for (std::size_t n = 0; n < frame.size(); ++n) {
    EXPECT_EQ(decompress_frame({frame.data(), n}, out), Status::cut_short) << "cut at " << n;
    EXPECT_NE(
        restore_block_by_block(Bytes(frame.begin(), frame.begin() + static_cast<long>(n)), out),
        Status::ok)
        << "cut at " << n;
  }
  for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
    Bytes damaged = frame;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    if (decompress_frame(damaged, out) == Status::ok) EXPECT_TRUE(out == input) << bit;
    if (restore_block_by_block(damaged, out) == Status::ok) EXPECT_TRUE(out == input) << bit;
  }
}

Bytes from_hex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// An input that ends inside its first block, of at most 65535 bytes, is a
// small frame (version 2): magic, 02, flags 00, the settings' code in the
// frozen table (06: TAK 18 0 0 1000 0; 00: the 18 bytes follow), the kind
// (00 none, 01 coded, 02 stored), the plain size in 2 bytes, then for a
// coded block its packed size in 2, for a block its plain check, and the
// header check; then the payload, and no trailer.
// Code 6 of the frozen table, the default settings of 0.4.
Settings tak18() {
  return Settings{true, 18, 0, 0, 1000, 0};
}

TEST(Frame, SmallFrameExactBytes) {
  const struct {
    const char* name;
    Bytes input;
    FrameHeader header;
    const char* hex;
  } cases[] = {
      {"empty",
       {},
       FrameHeader{tak18(), 16u << 20, {}},
       "a74c5a57"
       "02"
       "00"
       "06"
       "00"
       "0000"
       "ebdd51c8"},
      {"hi, stored", to_bytes("hi\n"), FrameHeader{tak18(), 16u << 20, {}},
       "a74c5a57"
       "02"
       "00"
       "06"
       "02"
       "0003"
       "92503d34"
       "558edfea"
       "68690a"},
      {"TOBE at NIE 9, coded, its settings in full", to_bytes("TOBEORNOTTOBEORTOBEORNOT"),
       FrameHeader{nie9(), 16u << 20, {}},
       "a74c5a57"
       "02"
       "00"
       "00"
       "01"
       "0018"
       "000900000000000000000000000a00000000"
       "0014"
       "fdac4f28"
       "a66e5fe8"
       "2a13c8445279489c4f2a402050484c0e0b07ff80"},
  };
  for (const auto& c : cases) {
    const Bytes expected = from_hex(c.hex);
    Bytes frame;
    ASSERT_EQ(compress_frame(c.input, c.header, frame), Status::ok) << c.name;
    EXPECT_EQ(frame, expected) << c.name;
    // A content size changes nothing: the plain size is in the header.
    FrameHeader sized = c.header;
    sized.content_size = c.input.size();
    ASSERT_EQ(compress_frame(c.input, sized, frame), Status::ok) << c.name;
    EXPECT_EQ(frame, expected) << c.name;
    Bytes out;
    FrameHeader read;
    ASSERT_EQ(decompress_frame(expected, out, &read), Status::ok) << c.name;
    EXPECT_TRUE(out == c.input) << c.name;
    EXPECT_EQ(read.settings, c.header.settings) << c.name;
    EXPECT_EQ(read.content_size, std::optional<std::uint64_t>(c.input.size())) << c.name;
    expect_every_restore(expected, Status::ok, c.name);
    expect_small_damage_found(c.input, expected);
  }
  // The sizes gzip -n gives these inputs are 20 and 23 bytes.
  Bytes frame;
  ASSERT_EQ(compress_frame({}, FrameHeader{}, frame), Status::ok);
  EXPECT_EQ(frame.size(), 14u);
  ASSERT_EQ(compress_frame(to_bytes("hi\n"), FrameHeader{}, frame), Status::ok);
  EXPECT_EQ(frame.size(), 21u);
}

// Which form is written: the small one while the input ends inside its
// first block and within 65535 bytes; else version 1, byte for byte what
// the block-wise calls lay out.
TEST(Frame, SmallFrameOnlyForAnInputInsideItsFirstBlock) {
  const Bytes text = prose(70000, 2);
  const struct {
    std::size_t size;
    std::uint32_t block_size;
    bool small;
  } cases[] = {
      {0, 4096, true},           {1, 4096, true},       {4095, 4096, true},
      {4096, 4096, false},       {4097, 4096, false},   {65535, 16u << 20, true},
      {65536, 16u << 20, false}, {70000, 65536, false},
  };
  for (const auto& c : cases) {
    const Bytes input(text.begin(), text.begin() + static_cast<long>(c.size));
    const FrameHeader header{Settings{}, c.block_size, {}};
    Bytes frame;
    ASSERT_EQ(compress_frame(input, header, frame), Status::ok) << c.size;
    EXPECT_EQ(frame[4], c.small ? 2 : 1) << c.size;
    if (!c.small && c.size <= c.block_size) EXPECT_TRUE(frame == frame_by_blocks(input, header));
    Bytes out;
    ASSERT_EQ(decompress_frame(frame, out), Status::ok) << c.size;
    EXPECT_TRUE(out == input) << c.size;
  }
}

// The small frame's settings codes are frozen: the table FRAME.md section 8
// gives is the one the reader and the writer use, and a code past it is
// none (a later writer's: unsupported).
TEST(Frame, SmallFrameSettingsCodesAreFRAMEmdsTable) {
  std::ifstream doc(std::string(ALZW_SOURCE_DIR) + "/doc/FRAME.md");
  ASSERT_TRUE(doc.good());
  const std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
  const std::regex cell(R"(\| (\d+) \| (TAK|NIE) (\d+) (-?\d+) (-?\d+) (-?\d+) (-?\d+) )");
  const std::string section = text.substr(text.find("## 8. Small frames"));
  int codes = 0;
  for (std::sregex_iterator m(section.begin(), section.end(), cell), end; m != end; ++m) {
    const Settings expected{
        (*m)[2] == "TAK",   std::stoi((*m)[3]), static_cast<std::uint32_t>(std::stoul((*m)[4])),
        std::stoi((*m)[5]), std::stoi((*m)[6]), std::stoi((*m)[7])};
    const auto code = static_cast<std::uint8_t>(std::stoi((*m)[1]));
    Settings found;
    ASSERT_TRUE(frame::small_settings(code, found)) << int{code};
    EXPECT_EQ(found, expected) << int{code};
    EXPECT_EQ(frame::small_code(expected), code);
    ++codes;
  }
  EXPECT_EQ(codes, 19);
  Settings none;
  EXPECT_FALSE(frame::small_settings(0, none));
  EXPECT_FALSE(frame::small_settings(20, none));
  // Every level's settings have a code, so a small input at any level packs small.
  for (int level = kMinLevel; level <= kMaxLevel; ++level) {
    EXPECT_NE(frame::small_code(level_settings(level)), 0) << level;
  }
}

// A small frame's header grows as section 7 says: once its check holds, a
// must-understand flag, a settings code or a kind this reader does not know
// is a newer writer's; an ignorable flag changes nothing; sizes that break
// the layout are damage.
TEST(FrameGrowth, ASmallFrameHeaderGrowsAsAnyHeader) {
  const Bytes hi = to_bytes("hi\n");
  Bytes frame;
  ASSERT_EQ(compress_frame(hi, FrameHeader{}, frame), Status::ok);
  const std::size_t check_at = 10 + 4;  // after the plain check
  const auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes changed = frame;
    changed[at] = value;
    frame::put32(&changed[check_at], frame::header_check({changed.data(), check_at}));
    return changed;
  };
  const struct {
    const char* name;
    Bytes frame;
    Status status;
  } cases[] = {
      {"an ignorable flag", with(5, 0x10), Status::ok},
      {"a must-understand flag", with(5, 0x02), Status::unsupported},
      {"a settings code past the table", with(6, 20), Status::unsupported},
      {"a kind of a later writer", with(7, 3), Status::unsupported},
      {"a stored block of no bytes", with(9, 0), Status::bad_header},
      {"a stored block of more bytes than it holds", with(9, 4), Status::cut_short},
      {"a plain check that is not its bytes'", with(10, frame[10] ^ 0x01), Status::bad_block},
      {"the header check not remade",
       [&] {
         Bytes b = frame;
         b[6] = 5;
         return b;
       }(),
       Status::bad_header},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(decompress_frame(c.frame, out), c.status) << c.name;
    EXPECT_EQ(decode_in_pieces(c.frame, 2, 1), c.status) << c.name;
  }
}

}  // namespace
}  // namespace alzw::test
