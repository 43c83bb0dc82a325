// Restoring costs in proportion to the blocks: the memory limit charges a
// coded block the decoder tables its payload can reach, not those of its
// whole width, and idle decoders stay on the shelf per width, so that blocks
// of two widths in turn rebuild no tables. Sizes and counts only, no timing.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "alzw/alzw.h"
#include "codec/history.h"
#include "frame/coder_shelf.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr unsigned kWorkers[] = {0, 1, 8};

Settings at_width(int width) {
  return Settings{true, width, 0, 0, 1000, 0};
}

// A frame of `blocks` coded blocks of `each` bytes (prose, a line of it said
// over and over in the blocks below 4 KiB, so that they code), each recording
// its own settings, of `first` bits, then `second`, in turn; `info` is the
// first block's.
Bytes alternating_frame(std::size_t blocks, std::size_t each, int first, int second,
                        BlockInfo& info) {
  FrameHeader header;
  header.settings = at_width(first);
  header.block_size = static_cast<std::uint32_t>(each);
  Bytes frame;
  EXPECT_EQ(write_frame_header(header, frame), Status::ok);
  FrameChecksum sum;
  for (std::size_t b = 0; b < blocks; ++b) {
    Bytes plain = prose(std::min<std::size_t>(each, 4096), static_cast<std::uint32_t>(b));
    plain.resize(each);
    for (std::size_t at = 4096; at < each; ++at) plain[at] = plain[at - 4096];
    if (each < 4096) {
      const Bytes line = prose(64, static_cast<std::uint32_t>(b));
      for (std::size_t at = 0; at < each; ++at) plain[at] = line[at % line.size()];
    }
    BlockInfo block;
    EXPECT_EQ(write_block(plain, at_width(b % 2 == 0 ? first : second), true, frame, &block),
              Status::ok);
    EXPECT_EQ(block.kind, BlockKind::coded) << b;
    if (b == 0) info = block;
    sum.update(plain);
  }
  EXPECT_EQ(write_frame_trailer(blocks * each, sum.digest(), frame), Status::ok);
  return frame;
}

struct Restored {
  Status status = Status::ok;
  std::uint64_t plain = 0;
  std::uint64_t needed = 0;
};

Restored restore(const Bytes& frame, const FrameDecoderOptions& options) {
  Restored r;
  FrameDecoder decoder;
  r.status = decoder.start(options);
  if (r.status != Status::ok) return r;
  Bytes room(1 << 16);
  InBuffer in{frame.data(), frame.size(), 0};
  do {
    OutBuffer out{room.data(), room.size(), 0};
    r.status = decoder.decompress(in, out, true);
    r.plain += out.pos;
  } while (r.status == Status::needs_output);
  r.needed = decoder.memory_needed();
  return r;
}

// A decoder's share follows the codes a payload can reach, up to the whole
// width's, and never shrinks as the payload grows.
TEST(RestoreCharge, ADecodersShareFollowsItsReach) {
  for (const int width : {9, 16, 24}) {
    const Settings s = at_width(width);
    std::size_t before = 0;
    for (const std::uint64_t packed : {0ull, 100ull, 4096ull, 1ull << 20, 1ull << 28}) {
      const std::size_t share = decoder_memory(s, packed);
      EXPECT_GE(share, before) << width << " bits, " << packed;
      EXPECT_LE(share, decoder_memory(s)) << width << " bits, " << packed;
      before = share;
    }
    EXPECT_EQ(decoder_memory(s, UINT64_MAX), decoder_memory(s)) << width;
  }
  EXPECT_EQ(decoder_memory(at_width(25), 4096), 0u);
  // At 24 bits, a 4 KiB payload's tables are a few hundred KiB beside the
  // 32 MiB output window; the whole width's are about 480 MiB more.
  const Settings wide = at_width(24);
  EXPECT_LT(decoder_memory(wide, 4096), (32u << 20) + (1u << 20));
  EXPECT_GT(decoder_memory(wide), std::size_t{480} << 20);
}

// Many small blocks of 24-bit codes, each charged its reach: the block that
// a limit refuses needs exactly its rooms and that decoder share, and a
// limit of 48 MiB (a tenth of a full 24-bit decoder) restores the frame on
// any worker count.
TEST(RestoreCharge, SmallWideBlocksAreChargedTheirReach) {
  constexpr std::size_t kBlock = 4096;
  BlockInfo first;
  const Bytes frame = alternating_frame(64, kBlock, 24, 24, first);
  const std::uint64_t share = decoder_memory(first.settings, first.packed_size);
  for (const unsigned workers : kWorkers) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const Restored refused = restore(frame, {workers, false, 1});
    EXPECT_EQ(refused.status, Status::memory_limit);
    // With no workers the payload goes straight to the decoder, unheld.
    const std::uint64_t payload = workers == 0 ? 0 : first.packed_size;
    EXPECT_EQ(refused.needed, kBlock + payload + share);
    const Restored fits = restore(frame, {workers, false, std::uint64_t{48} << 20});
    EXPECT_EQ(fits.status, Status::ok);
    EXPECT_EQ(fits.plain, 64 * kBlock);
  }
}

// The shelf lends each width its own decoder back, and past its room the one
// idle longest, whose tables the caller drops.
TEST(RestoreCharge, TheShelfKeepsADecoderPerWidth) {
  frame::CoderShelf<Decoder> shelf(2);
  const auto give_back = [&](frame::CoderShelf<Decoder>::Lent lent, int width, std::size_t bytes) {
    lent.width = width;
    lent.bytes = bytes;
    shelf.put(std::move(lent));
  };
  auto lent = shelf.take(24);
  ASSERT_NE(lent.coder, nullptr);
  const Decoder* wide = lent.coder.get();
  give_back(std::move(lent), 24, 300);
  lent = shelf.take(9);
  ASSERT_NE(lent.coder, nullptr);
  EXPECT_EQ(lent.width, 0);  // a new one: the wide one stays idle
  const Decoder* narrow = lent.coder.get();
  give_back(std::move(lent), 9, 20);
  for (int turn = 0; turn < 3; ++turn) {
    std::size_t reused = 0;
    EXPECT_EQ(shelf.idle_bytes(24, reused), 320u);
    EXPECT_EQ(reused, 300u);
    lent = shelf.take(24);
    EXPECT_EQ(lent.coder.get(), wide);
    give_back(std::move(lent), 24, 300);
    lent = shelf.take(9);
    EXPECT_EQ(lent.coder.get(), narrow);
    give_back(std::move(lent), 9, 20);
  }
  // A third width: the shelf is full, so the one idle longest is lent.
  std::size_t reused = 1;
  EXPECT_EQ(shelf.idle_bytes(12, reused), 320u);
  EXPECT_EQ(reused, 0u);
  lent = shelf.take(12);
  EXPECT_EQ(lent.coder.get(), wide);
  EXPECT_EQ(lent.width, 24);
  give_back(std::move(lent), 12, 40);
  // Three back on a shelf of two: the one idle longest goes.
  shelf.put(frame::CoderShelf<Decoder>::Lent{std::make_unique<Decoder>(), 16, 5});
  EXPECT_EQ(shelf.idle_bytes(16, reused), 45u);
  EXPECT_EQ(reused, 5u);
}

// The resident pages among `size` bytes at `at`.
std::size_t resident_pages(const std::uint8_t* at, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(at) / page * page;
  const std::size_t length = reinterpret_cast<std::uintptr_t>(at) + size - first;
  std::vector<unsigned char> in_core((length + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), length, in_core.data()) != 0) return SIZE_MAX;
  std::size_t resident = 0;
  for (const unsigned char c : in_core) resident += c & 1;
  return resident;
}

// A decoder's start touches only what its stream uses: a new 16 MiB output
// window (23-bit codes) after others that were written whole has no page
// resident, where the heap would hand those pages back cleared, every one.
TEST(RestoreCharge, ANewOutputWindowTouchesNoPage) {
  for (int round = 0; round < 3; ++round) {
    HistoryWindow used;
    ASSERT_TRUE(used.setup(23));
    std::memset(used.bytes.data(), 1, used.bytes.size());
  }
  HistoryWindow fresh;
  ASSERT_TRUE(fresh.setup(23));
  ASSERT_EQ(fresh.bytes.size(), std::size_t{16} << 20);
  EXPECT_EQ(resident_pages(fresh.bytes.data(), fresh.bytes.size()), 0u);
}

// The program restores 2,000 blocks whose widths alternate 24 and 9 bits
// without rebuilding a decoder per block: it allocates a 24-bit decoder's
// 32 MiB output window (the only allocation that large) a few times at
// most, not once every other block.
TEST(RestoreCharge, AlternatingWidthsRebuildNoDecoderPerBlock) {
#if defined(ALZW_SANITIZED)
  GTEST_SKIP() << "the sanitizers' allocator is not the one the count replaces";
#endif
  ScratchDir dir;
  BlockInfo first;
  write_file(dir / "alternating.alzw", alternating_frame(2000, 200, 24, 9, first));
  const std::string count_to = (dir / "count").string();
  setenv("ALZW_TEST_COUNT_FROM", std::to_string(16u << 20).c_str(), 1);
  setenv("ALZW_TEST_COUNT_TO", count_to.c_str(), 1);
  for (const char* threads : {"-T1", "-T4"}) {
    setenv("LD_PRELOAD", ALZW_COUNT_ALLOC, 1);
    const ProgramResult r = run_program({"-t", "-q", threads, (dir / "alternating.alzw").string()});
    unsetenv("LD_PRELOAD");
    EXPECT_EQ(r.exit_status, 0) << threads << ": " << r.err;
    std::ifstream text(count_to);
    unsigned long windows = 0;
    ASSERT_TRUE(text >> windows) << threads;
    EXPECT_GE(windows, 1u) << threads;
    EXPECT_LE(windows, 8u) << threads;
  }
  unsetenv("ALZW_TEST_COUNT_FROM");
  unsetenv("ALZW_TEST_COUNT_TO");
}

}  // namespace
}  // namespace alzw::test
