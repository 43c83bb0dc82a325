// The memory budget of compressing: the most a frame encoder holds for a
// thread count, the default count chosen within a budget, and the program's
// warning for an explicit -T over it. Sizes only, no timing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "alzw/alzw.h"
#include "app/thread_count.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

FrameOptions with_workers(FrameOptions options, unsigned workers) {
  options.workers = workers;
  return options;
}

TEST(MemoryBudget, EncoderMemoryIsTheWindowAndATableAJob) {
  // -6: 16 MiB blocks of TAK 18, whose table (262,147 codes at 33 bytes)
  // a block fills; a room is the block, its 18-byte plain check and its
  // 32-byte header.
  const FrameOptions six = level_options(6);
  const std::uint64_t room = (std::uint64_t{16} << 20) + 18 + 32;
  const std::uint64_t table = 33 * std::uint64_t{262147};
  EXPECT_EQ(frame_encoder_memory(six), 2 * room + table);
  EXPECT_EQ(frame_encoder_memory(with_workers(six, 2)), 2 * 3 * room + 3 * table);
  EXPECT_EQ(frame_encoder_memory(with_workers(six, 8)), 2 * 10 * room + 9 * table);
  // A 4 KiB block reaches 4,416 codes, so even 24 bits holds an 8,192-code table.
  FrameOptions small = six;
  small.header.block_size = 4096;
  small.header.settings.max_width = 24;
  EXPECT_EQ(frame_encoder_memory(small), 2 * (4096 + 18 + 32) + 33 * 8192);

  for (int level = kMinLevel; level <= kMaxLevel; ++level) {
    const FrameOptions options = level_options(level);
    std::uint64_t before = 0;
    for (unsigned workers : {0u, 2u, 3u, 8u, 64u, kMostThreads}) {
      const std::uint64_t now = frame_encoder_memory(with_workers(options, workers));
      EXPECT_GT(now, before) << level << " " << workers;
      before = now;
    }
    // Past the coders' own limit, more workers are kMostThreads.
    EXPECT_EQ(frame_encoder_memory(with_workers(options, 4096)), before) << level;
  }
  FrameOptions automatic = six;
  automatic.auto_settings = true;
  EXPECT_GT(frame_encoder_memory(automatic), frame_encoder_memory(six));

  FrameOptions refused = six;
  refused.header.settings.max_width = 25;
  EXPECT_EQ(frame_encoder_memory(refused), 0u);
  refused = six;
  refused.header.block_size = 0;
  EXPECT_EQ(frame_encoder_memory(refused), 0u);
}

TEST(MemoryBudget, DefaultThreadsAreTheMostThatFitNeverMoreThanTheCores) {
  const FrameOptions six = level_options(6);
  const auto needs = [&](unsigned threads) {
    return frame_encoder_memory(with_workers(six, workers_for(threads)));
  };
  struct Case {
    unsigned cores;
    std::uint64_t budget;
    unsigned threads;
  };
  const Case cases[] = {
      {8, 0, 8},                // no budget: every core
      {64, 0, 64},              //
      {4096, 0, kMostThreads},  // as many as the coders take
      {8, needs(8), 8},         // exactly fits
      {8, needs(8) - 1, 7},     // a byte short
      {8, needs(3), 3},         //
      {8, needs(3) + 1, 3},     //
      {2, needs(8), 2},         // never more than the cores
      {1, needs(8), 1},         //
      {0, needs(8), 1},         // no core known: one thread
      {8, needs(1) - 1, 1},     // not even one thread fits: one
      {8, 1, 1},                //
      {64, 1280ull << 20, 26},  // the cap at -6: 26 threads
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threads_within(six, c.cores, c.budget), c.threads)
        << c.cores << " cores, budget " << c.budget;
  }
  // Larger blocks need more: fewer threads in the same budget.
  EXPECT_LT(threads_within(level_options(8), 64, 1280ull << 20), 26u);

  EXPECT_GT(default_memory_budget(), 0u);
  EXPECT_LE(default_memory_budget(), kDefaultMemoryLimit);
}

TEST(MemoryBudget, ThreadsOverTheBudgetAreHonouredWithAWarning) {
  ScratchDir dir;
  const fs::path f = dir / "f";
  write_file(f, prose(300000, 5));
  const ProgramResult one = run_program({"-c", "-T1", f.string()});
  ASSERT_EQ(one.exit_status, 0) << one.err;
  EXPECT_EQ(one.err, "");

  const ProgramResult over = run_program({"-c", "-T", "8", "--memory", "100M", f.string()});
  EXPECT_EQ(over.exit_status, 0);
  EXPECT_EQ(over.err, "alzw: -T 8 needs about 395 MiB, over the memory budget of 100 MiB\n");
  EXPECT_EQ(over.out, one.out);

  // The default count, a count within the budget and -q say nothing.
  for (const auto& args :
       {std::vector<std::string>{"-c", "--memory", "50M", f.string()},
        std::vector<std::string>{"-c", "-T", "2", "--memory", "200M", f.string()},
        std::vector<std::string>{"-c", "-T", "8", "--memory", "0", f.string()},
        std::vector<std::string>{"-c", "-q", "-T", "8", "--memory", "100M", f.string()}}) {
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "") << args[2];
    EXPECT_EQ(r.out, one.out) << args[2];
  }
  // Restoring keeps within its limit by itself: no warning.
  const fs::path packed = dir / "f.alzw";
  write_file(packed, to_bytes(one.out));
  const ProgramResult restored =
      run_program({"-dc", "-T", "8", "--memory", "100M", packed.string()});
  EXPECT_EQ(restored.exit_status, 0);
  EXPECT_EQ(restored.err, "");
}

}  // namespace
}  // namespace alzw::test
