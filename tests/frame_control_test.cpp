// What a caller of the frame coders controls besides the bytes: a flush that
// makes what was written so far restore, a cancel that stops the blocks in
// flight and ends their threads, the content size read from a header alone,
// and the memory estimates that the memory limit and the thread budget use.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "codec/lookahead.h"
#include "frame/block_coders.h"
#include "frame/block_kind.h"
#include "frame/frame_layout.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr std::uint32_t kBlock = 100000;

// The threads of this process now.
std::size_t live_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

FrameOptions small_blocks(unsigned workers) {
  FrameOptions options = level_options(3);
  options.header.block_size = kBlock;
  options.workers = workers;
  return options;
}

// Everything `call` writes, through a small room.
template <typename Call>
Status drain(Bytes& frame, Call call) {
  Bytes room(999);
  Status status;
  do {
    OutBuffer out{room.data(), room.size(), 0};
    status = call(out);
    frame.insert(frame.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
  } while (status == Status::needs_output);
  return status;
}

// What a new decoder restores of `frame` with the input not yet ended.
Bytes restore_so_far(const Bytes& frame, unsigned workers, Status expected) {
  FrameDecoder decoder;
  EXPECT_EQ(decoder.start({workers, false, kDefaultMemoryLimit}), Status::ok);
  InBuffer in{frame.data(), frame.size(), 0};
  Bytes restored;
  const Status status =
      drain(restored, [&](OutBuffer& out) { return decoder.decompress(in, out, false); });
  EXPECT_EQ(status, expected);
  EXPECT_EQ(in.pos, frame.size());
  return restored;
}

TEST(FrameControl, AFlushedPrefixRestoresEveryByteGiven) {
  const Bytes input = prose(3 * kBlock + 12345, 3);
  // Flushes inside a block, twice at one place, at a block's end, and one
  // byte past it.
  const std::size_t flushes[] = {1, 50000, 50000, 2 * kBlock, 2 * kBlock + 1};
  for (const unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    FrameEncoder encoder;
    ASSERT_EQ(encoder.start(small_blocks(workers)), Status::ok);
    Bytes frame;
    // Before any input a flush writes the header alone, and a decoder asks for more.
    ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.flush(out); }), Status::ok);
    EXPECT_EQ(frame.size(), level_options(3).header.size());
    EXPECT_TRUE(restore_so_far(frame, workers, Status::needs_input).empty());
    std::size_t at = 0;
    std::size_t block_start = 0;  // of the block being filled
    std::uint64_t blocks = 0;
    for (const std::size_t to : flushes) {
      InBuffer in{input.data() + at, to - at, 0};
      ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.compress(in, out); }),
                Status::needs_input);
      const std::size_t before = frame.size();
      ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.flush(out); }), Status::ok);
      // Nothing taken since the last flush: no block, no byte.
      if (to == at) {
        EXPECT_EQ(frame.size(), before);
      }
      for (; to - block_start >= kBlock; block_start += kBlock) ++blocks;
      if (to > block_start) {
        ++blocks;
        block_start = to;
      }
      EXPECT_EQ(encoder.blocks(), blocks) << to;
      at = to;
      EXPECT_EQ(encoder.frame_out(), frame.size());
      const Bytes restored = restore_so_far(frame, workers, Status::needs_input);
      EXPECT_TRUE(restored == Bytes(input.begin(), input.begin() + static_cast<long>(to))) << to;
    }
    InBuffer rest{input.data() + at, input.size() - at, 0};
    ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.compress(rest, out); }),
              Status::needs_input);
    ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.finish(out); }), Status::ok);
    Bytes whole;
    ASSERT_EQ(decompress_frame(frame, whole), Status::ok);
    EXPECT_TRUE(whole == input);
  }
}

// The same for any frame the input stops in between two blocks: here before
// its trailer.
TEST(FrameControl, ADecoderWritesTheBlocksItHoldsWhenTheInputStopsBetweenThem) {
  const Bytes input = prose(3 * kBlock + 5, 11);
  Bytes frame;
  ASSERT_EQ(compress_frame(input, small_blocks(0), frame), Status::ok);
  frame.resize(frame.size() - kFrameTrailerSize);
  for (const unsigned workers : {0u, 2u}) {
    EXPECT_TRUE(restore_so_far(frame, workers, Status::needs_input) == input) << workers;
  }
}

TEST(FrameControl, FlushesAtBlockEndsChangeNoByte) {
  const Bytes input = prose(3 * kBlock, 4);
  Bytes expected;
  ASSERT_EQ(compress_frame(input, small_blocks(0), expected), Status::ok);
  FrameEncoder encoder;
  ASSERT_EQ(encoder.start(small_blocks(2)), Status::ok);
  Bytes frame;
  for (std::size_t at = 0; at < input.size(); at += kBlock) {
    InBuffer in{input.data() + at, kBlock, 0};
    ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.compress(in, out); }),
              Status::needs_input);
    ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.flush(out); }), Status::ok);
    ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.flush(out); }), Status::ok);
  }
  ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.finish(out); }), Status::ok);
  EXPECT_TRUE(frame == expected);
  OutBuffer none{nullptr, 0, 0};
  EXPECT_EQ(encoder.flush(none), Status::not_started);
}

// A coding told to stop codes the piece under way and no more, with either coder.
TEST(FrameControl, ACodingStopsAtThePieceAfterTheStop) {
  const Bytes input = prose(4 * kProgressPiece, 5);
  struct Pieces {
    std::atomic<bool> stop{false};
    std::size_t told = 0;
    static void on_piece(void* context, std::size_t bytes) {
      auto& p = *static_cast<Pieces*>(context);
      p.told += bytes;
      p.stop.store(true);
    }
  };
  const Settings settings = level_settings(9);
  frame::BlockBytes out;
  BlockInfo info;
  {
    Pieces pieces;
    Encoder encoder;
    EXPECT_EQ(frame::write_block_with(encoder, input, settings, false, out, &info,
                                      PieceHook{Pieces::on_piece, &pieces, &pieces.stop}),
              Status::not_started);
    EXPECT_EQ(pieces.told, kProgressPiece);
  }
  {
    Pieces pieces;
    LookaheadEncoder lookahead;
    EXPECT_EQ(frame::write_block_with(lookahead, input, settings, false, out, &info,
                                      PieceHook{Pieces::on_piece, &pieces, &pieces.stop}),
              Status::not_started);
    EXPECT_LE(pieces.told, kProgressPiece + 4096);  // a piece ends at a string's end
  }
}

TEST(FrameControl, CancelEndsTheBlocksInFlightAndTheirThreads) {
  // -9's blocks take seconds each: three of them on two workers are in
  // flight when the input is taken.
  FrameOptions nine = level_options(9);
  nine.header.block_size = 2 << 20;
  nine.workers = 2;
  const Bytes input = prose(3 * nine.header.block_size, 6);
  // A sanitizer's runtime starts a thread of its own beside the first one made.
  std::thread([] {}).join();
  const std::size_t threads = live_threads();
  FrameEncoder encoder;
  ASSERT_EQ(encoder.start(nine), Status::ok);
  Bytes frame;
  InBuffer in{input.data(), input.size(), 0};
  ASSERT_EQ(drain(frame, [&](OutBuffer& out) { return encoder.compress(in, out); }),
            Status::needs_input);
  EXPECT_GT(live_threads(), threads);
  encoder.cancel();
  EXPECT_EQ(live_threads(), threads);
  OutBuffer none{nullptr, 0, 0};
  EXPECT_EQ(encoder.compress(in, none), Status::not_started);
  EXPECT_EQ(encoder.finish(none), Status::not_started);

  // Started again, it writes the one-shot frame.
  const Bytes small = prose(3 * kBlock, 7);
  Bytes expected;
  ASSERT_EQ(compress_frame(small, small_blocks(0), expected), Status::ok);
  ASSERT_EQ(encoder.start(small_blocks(2)), Status::ok);
  Bytes again;
  InBuffer small_in{small.data(), small.size(), 0};
  ASSERT_EQ(drain(again, [&](OutBuffer& out) { return encoder.compress(small_in, out); }),
            Status::needs_input);
  ASSERT_EQ(drain(again, [&](OutBuffer& out) { return encoder.finish(out); }), Status::ok);
  EXPECT_TRUE(again == expected);
  encoder.cancel();  // its workers end with it

  // The decoder, given all but the trailer, cancels its blocks alike.
  Bytes packed;
  FrameOptions large = level_options(1);
  large.header.block_size = 4 << 20;
  ASSERT_EQ(compress_frame(prose(3 * large.header.block_size, 8), large, packed), Status::ok);
  FrameDecoder decoder;
  ASSERT_EQ(decoder.start({2, false, kDefaultMemoryLimit}), Status::ok);
  InBuffer packed_in{packed.data(), packed.size() - kFrameTrailerSize, 0};
  Bytes room(4096);
  OutBuffer out{room.data(), room.size(), 0};
  EXPECT_EQ(decoder.decompress(packed_in, out, false), Status::needs_output);
  decoder.cancel();
  EXPECT_EQ(live_threads(), threads);
  EXPECT_EQ(decoder.decompress(packed_in, out, false), Status::not_started);
}

TEST(FrameControl, TheContentSizeComesFromTheHeaderAlone) {
  // Past a small frame's reach, so that the header is the one that may or may not record a size.
  const Bytes input = prose(70000, 9);
  FrameHeader sized = level_options(1).header;
  sized.content_size = input.size();
  Bytes with_size, without;
  ASSERT_EQ(compress_frame(input, sized, with_size), Status::ok);
  ASSERT_EQ(compress_frame(input, level_options(1).header, without), Status::ok);
  const auto read = [](const Bytes& bytes, std::size_t n, std::optional<std::uint64_t>& size) {
    return frame_content_size(std::span(bytes).first(n), size);
  };
  std::optional<std::uint64_t> size;
  EXPECT_EQ(read(with_size, with_size.size(), size), Status::ok);
  EXPECT_EQ(size, input.size());
  EXPECT_EQ(read(with_size, kFrameHeaderWithSize, size), Status::ok);
  EXPECT_EQ(size, input.size());
  EXPECT_EQ(read(without, kFrameHeaderSize, size), Status::ok);
  EXPECT_EQ(size, std::nullopt);
  for (std::size_t n = 0; n < kFrameHeaderWithSize; ++n) {
    EXPECT_EQ(read(with_size, n, size), Status::needs_input) << n;
    EXPECT_EQ(size, std::nullopt);
    if (n < kFrameHeaderSize) {
      EXPECT_EQ(read(without, n, size), Status::needs_input) << n;
    }
  }
  // What the frame decoder would refuse, it refuses.
  struct Case {
    std::size_t at;
    std::uint8_t flip;
    Status status;
  };
  const Case cases[] = {
      {0, 0x01, Status::not_a_frame},  // the magic
      // The content size, under the header's check.
      {frame::header_at::content_size, 0x01, Status::bad_header},
  };
  for (const Case& c : cases) {
    Bytes damaged = with_size;
    damaged[c.at] ^= c.flip;
    EXPECT_EQ(read(damaged, damaged.size(), size), c.status) << c.at;
    EXPECT_EQ(size, std::nullopt);
  }
  const Bytes text = to_bytes("TOB");
  EXPECT_EQ(read(text, text.size(), size), Status::not_a_frame);
  // A small frame always records its size.
  Bytes small;
  ASSERT_EQ(compress_frame(text, level_options(1).header, small), Status::ok);
  EXPECT_EQ(read(small, small.size(), size), Status::ok);
  EXPECT_EQ(size, text.size());
}

TEST(FrameControl, EstimatesAreTheFiguresTheCoderCounts) {
  // The encoder's: -6's frame holds two rooms and one coder's tables, and a
  // coder's tables are encoder_memory()'s.
  const FrameOptions six = level_options(6);
  const std::uint64_t room = six.header.block_size + std::uint64_t{50};
  EXPECT_EQ(encoder_memory(six.header.settings), 33 * std::size_t{262147});
  EXPECT_EQ(frame_encoder_memory(six), 2 * room + encoder_memory(six.header.settings));
  Settings refused = six.header.settings;
  refused.max_width = 25;
  EXPECT_EQ(encoder_memory(refused), 0u);
  EXPECT_EQ(decoder_memory(refused), 0u);

  // The decoder's: a limit of the estimate restores the frame for any
  // worker count, stored blocks and coded ones, and the estimate is at
  // least what one refused block needs alone.
  for (const bool stored : {false, true}) {
    const Bytes input = stored ? random_bytes(3 * kBlock, 10) : prose(3 * kBlock, 10);
    Bytes frame;
    ASSERT_EQ(compress_frame(input, small_blocks(0), frame), Status::ok);
    for (const unsigned workers : {0u, 1u, 4u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, stored " + std::to_string(stored));
      const std::uint64_t estimate = frame_decoder_memory(small_blocks(0), {workers, false, 0});
      FrameDecoder decoder;
      ASSERT_EQ(decoder.start({workers, false, estimate}), Status::ok);
      InBuffer in{frame.data(), frame.size(), 0};
      Bytes restored;
      EXPECT_EQ(drain(restored, [&](OutBuffer& out) { return decoder.decompress(in, out, true); }),
                Status::ok);
      EXPECT_TRUE(restored == input);
      ASSERT_EQ(decoder.start({workers, false, 1}), Status::ok);
      in.pos = 0;
      restored.clear();
      EXPECT_EQ(drain(restored, [&](OutBuffer& out) { return decoder.decompress(in, out, true); }),
                Status::memory_limit);
      EXPECT_GE(estimate, decoder.memory_needed());
      EXPECT_EQ(decoder.refused_block_size(), kBlock);
      // Never above the limit, which caps what the decoder holds.
      EXPECT_EQ(frame_decoder_memory(small_blocks(0), {workers, false, 1000}), 1000u);
    }
  }
  // More workers hold more blocks; auto_settings counts its widest candidate.
  FrameOptions nine = level_options(9);
  FrameOptions seven = level_options(7);
  EXPECT_LT(frame_decoder_memory(seven, {0, false, 0}), frame_decoder_memory(seven, {8, false, 0}));
  nine.header.settings.max_width = 12;
  seven.header.settings.max_width = 12;
  EXPECT_GT(frame_decoder_memory(nine, {0, false, 0}), frame_decoder_memory(seven, {0, false, 0}));
  FrameOptions bad = six;
  bad.header.block_size = 0;
  EXPECT_EQ(frame_decoder_memory(bad, {}), 0u);
}

}  // namespace
}  // namespace alzw::test
