// What a progress display is told: the plain bytes coded, moving a piece at
// a time while a block is coded and reaching each block's size once it is
// whole; the space saved over whole blocks alone; and the line drawn from
// them. Coding in pieces leaves every byte as it was.

#include "app/everyday/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "codec/lookahead.h"
#include "frame/block_coders.h"
#include "frame/coding_tally.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

void record_piece(void* pieces, std::size_t bytes) {
  static_cast<std::vector<std::size_t>*>(pieces)->push_back(bytes);
}

// A block is coded a MiB at a time, each piece told as it is coded, and its
// payload is still the stream of one call over the whole block.
TEST(Progress, BlocksAreCodedInPiecesToTheSameBytes) {
  const Bytes input = prose(2 * kMiB + 12345, 7);
  // Prunes at 12 bits, a table that fills at 18, none at 16.
  for (const Settings& settings :
       {level_settings(1), level_settings(6), Settings{false, 16, 0, 0, 10, 0}}) {
    std::vector<std::size_t> pieces;
    Encoder encoder;
    frame::BlockBytes block;
    BlockInfo info;
    ASSERT_EQ(frame::write_block_with(encoder, input, settings, false, block, &info,
                                      PieceHook{record_piece, &pieces}),
              Status::ok);
    ASSERT_EQ(info.kind, BlockKind::coded);
    const Bytes payload(block.data() + frame::kCheckBlockSize + frame::kBlockHeaderSize,
                        block.data() + block.size());
    EXPECT_TRUE(payload == encode_bytes(input, settings, false).packed) << settings.max_width;
    EXPECT_EQ(pieces, (std::vector<std::size_t>{kMiB, kMiB, 12345})) << settings.max_width;
  }
  // The lookahead codes the whole block at once, and tells each MiB it passes
  // (to the end of the string that passes it) and the rest at the end.
  const Settings settings = level_settings(6);
  std::vector<std::size_t> pieces;
  LookaheadEncoder lookahead;
  frame::BlockBytes told, quiet;
  ASSERT_EQ(frame::write_block_with(lookahead, input, settings, false, told, nullptr,
                                    PieceHook{record_piece, &pieces}),
            Status::ok);
  ASSERT_EQ(frame::write_block_with(lookahead, input, settings, false, quiet, nullptr), Status::ok);
  EXPECT_TRUE(
      std::equal(told.view().begin(), told.view().end(), quiet.view().begin(), quiet.view().end()));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_GE(pieces[0], kMiB);
  EXPECT_LT(pieces[0], kMiB + 1000);
  EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::size_t{0}), input.size());
}

// With --auto a block is coded once for each candidate, and each coding
// counts its share of the block's bytes; the block's end makes it whole,
// also after codings that stopped early or went past the candidates' count.
TEST(Progress, EachCodingCountsItsShareOfTheBlock) {
  struct Case {
    const char* name;
    std::uint64_t codings;
    std::vector<std::size_t> pieces;
    std::vector<std::uint64_t> counted;  // after each piece
  } cases[] = {
      {"one coding", 1, {4, 4}, {4, 8}},
      {"three codings", 3, {4, 4, 7, 20}, {1, 2, 5, 10}},
  };
  for (const Case& c : cases) {
    frame::CodingTally tally;
    frame::BlockCount count(tally, 10, c.codings);
    const PieceHook hook = count.hook();
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      hook(c.pieces[i]);
      EXPECT_EQ(tally.read().plain, c.counted[i]) << c.name << " piece " << i;
    }
    count.end();
    const FrameProgress figures = tally.read();
    EXPECT_EQ(figures.plain, 10u) << c.name;
    EXPECT_EQ(figures.input, 10u) << c.name;
    EXPECT_EQ(figures.blocks_plain, 0u) << c.name;  // the block's sizes are the coder's to add
  }
}

Bytes frame_bytes(const Bytes& input, const FrameOptions& options, FrameProgress& figures) {
  FrameEncoder encoder;
  EXPECT_EQ(encoder.start(options), Status::ok);
  EXPECT_EQ(encoder.progress().plain, 0u);
  Bytes frame(frame_bound(input.size(), options.header));
  InBuffer in{input.data(), input.size(), 0};
  OutBuffer out{frame.data(), frame.size(), 0};
  EXPECT_EQ(encoder.compress(in, out), Status::needs_input);
  EXPECT_EQ(encoder.finish(out), Status::ok);
  frame.resize(out.pos);
  figures = encoder.progress();
  return frame;
}

// The payload bytes of a frame, as its block headers give them.
std::uint64_t payload_bytes(const Bytes& frame) {
  FrameReader reader;
  std::vector<std::uint8_t> none;
  std::size_t at = 0;
  std::uint64_t sum = 0;
  while (!reader.done()) {
    const std::size_t n = reader.wanted();
    if (reader.part() == FrameReader::Part::payload) {
      EXPECT_EQ(reader.skip_payload(), Status::ok);
      sum += n;
    } else {
      EXPECT_EQ(reader.take({frame.data() + at, n}, none), Status::ok);
    }
    at += n;
  }
  return sum;
}

// Once a frame is written or restored, every block counts whole: its plain
// bytes and its frame bytes, the frame header and trailer aside.
TEST(Progress, FrameCodersCountEveryBlockWhole) {
  // The first case's text block has a payload of more than a MiB, and its
  // noise block is stored, its coding stopped early.
  struct Case {
    const char* name;
    int level;
    bool auto_settings;
    std::size_t text;
    std::size_t noise;
    std::uint32_t block_size;
  } cases[] = {
      {"-6", 6, false, 3 * kMiB, kMiB + 999, 3 * kMiB},
      {"-8 (lookahead)", 8, false, kMiB + kMiB / 2, 0, kMiB},
      {"-7 --auto", 7, true, kMiB + 999, 0, 2 * kMiB},
  };
  for (const Case& c : cases) {
    Bytes input = prose(c.text, 5);
    const Bytes noise = random_bytes(c.noise, 6);
    input.insert(input.end(), noise.begin(), noise.end());
    FrameOptions options = level_options(c.level);
    options.header.block_size = c.block_size;
    options.auto_settings = c.auto_settings;
    for (const unsigned workers : {0u, 2u}) {
      const std::string where = std::string(c.name) + " on " + std::to_string(workers);
      options.workers = workers;
      FrameProgress coded;
      const Bytes frame = frame_bytes(input, options, coded);
      const std::uint64_t blocks = frame.size() - options.header.size() - kFrameTrailerSize;
      EXPECT_EQ(coded.input, input.size()) << where;
      EXPECT_EQ(coded.plain, input.size()) << where;
      EXPECT_EQ(coded.blocks_plain, input.size()) << where;
      EXPECT_EQ(coded.blocks_packed, blocks) << where;

      FrameDecoder decoder;
      ASSERT_EQ(decoder.start(FrameDecoderOptions{workers, false}), Status::ok);
      Bytes back(input.size());
      InBuffer in{frame.data(), frame.size(), 0};
      OutBuffer out{back.data(), back.size(), 0};
      ASSERT_EQ(decoder.decompress(in, out, true), Status::ok) << where;
      EXPECT_TRUE(back == input) << where;
      const FrameProgress restored = decoder.progress();
      EXPECT_EQ(restored.input, payload_bytes(frame)) << where;
      EXPECT_EQ(restored.plain, input.size()) << where;
      EXPECT_EQ(restored.blocks_plain, input.size()) << where;
      EXPECT_EQ(restored.blocks_packed, blocks) << where;
    }
  }
}

// The count moves while one block is coded, before any block is whole.
TEST(Progress, TheCountMovesWhileABlockIsCoded) {
  const Bytes input = prose(8 * kMiB, 9);
  FrameOptions options = level_options(6);
  options.header.block_size = 8 * kMiB;
  options.workers = 1;
  // The block is coded on the worker while this thread watches its count,
  // which moves a MiB at a time.
  FrameEncoder encoder;
  ASSERT_EQ(encoder.start(options), Status::ok);
  std::atomic<bool> done{false};
  std::vector<FrameProgress> seen;
  std::thread watcher([&] {
    while (!done.load()) {
      const FrameProgress now = encoder.progress();
      if (seen.empty() || now.plain != seen.back().plain) seen.push_back(now);
      std::this_thread::yield();
    }
  });
  Bytes frame(frame_bound(input.size(), options.header));
  InBuffer in{input.data(), input.size(), 0};
  OutBuffer out{frame.data(), frame.size(), 0};
  EXPECT_EQ(encoder.compress(in, out), Status::needs_input);
  EXPECT_EQ(encoder.finish(out), Status::ok);
  done = true;
  watcher.join();
  frame.resize(out.pos);
  bool within = false;
  for (const FrameProgress& p : seen) {
    EXPECT_EQ(p.plain % kMiB, 0u) << p.plain;
    if (p.plain != 0 && p.plain < input.size()) within = within || p.blocks_plain == 0;
  }
  EXPECT_TRUE(within) << seen.size() << " counts seen";
  EXPECT_EQ(encoder.progress().plain, input.size());

  // Restoring with no workers, the block is restored on this thread as its
  // payload arrives: the count moves with each piece given.
  FrameDecoder decoder;
  ASSERT_EQ(decoder.start(FrameDecoderOptions{0, false}), Status::ok);
  Bytes back(input.size());
  OutBuffer room{back.data(), back.size(), 0};
  std::uint64_t last = 0;
  std::size_t moves = 0;
  Status status = Status::needs_input;
  for (std::size_t at = 0; status == Status::needs_input;) {
    const std::size_t n = std::min<std::size_t>(64 << 10, frame.size() - at);
    InBuffer piece{frame.data() + at, n, 0};
    status = decoder.decompress(piece, room, at + n == frame.size());
    at += n;
    const FrameProgress now = decoder.progress();
    EXPECT_GE(now.plain, last);
    if (now.plain != last && now.plain < input.size()) {
      ++moves;
      EXPECT_EQ(now.blocks_plain, 0u);
    }
    last = now.plain;
  }
  EXPECT_EQ(status, Status::ok);
  EXPECT_TRUE(back == input);
  EXPECT_GT(moves, 10u);
  EXPECT_EQ(last, input.size());
}

// The line: the plain bytes coded, their input's share, the space saved
// over the blocks coded whole (none yet: no figure), plain bytes a second.
TEST(Progress, TheLineTellsWhatIsCoded) {
  struct Case {
    const char* name;
    std::uint64_t total;
    FrameProgress figures;
    double seconds;
    const char* line;
  } cases[] = {
      // One large block under way: nothing whole to tell the space saved by.
      {"nci", 33553445, {12000000, 12000000, 0, 0}, 4.0, "nci: 12.0 MB  36%, 3.0 MB/s"},
      {"nci",
       33553445,
       {20000000, 20000000, 16777216, 1342177},
       5.0,
       "nci: 20.0 MB  60%, 92.00% saved, 4.0 MB/s"},
      // Restoring: the share of the packed input, the speed in plain bytes.
      {"nci.alzw",
       2684354,
       {1342177, 16777216, 16777216, 1342191},
       2.0,
       "nci.alzw: 16.8 MB  50%, 92.00% saved, 8.4 MB/s"},
      // A pipe: no size, no share.
      {"(stdin)",
       0,
       {1500000, 1500000, 1048576, 524288},
       1.5,
       "(stdin): 1.5 MB, 50.00% saved, 1.0 MB/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_line(c.name, c.total, c.figures, c.seconds), c.line);
  }
}

}  // namespace
}  // namespace alzw::test
