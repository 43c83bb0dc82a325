// The thread pool that the coders' batches, the block pipeline and --auto's
// candidates share: every job runs exactly once, threads start only for jobs
// no idle thread can take, a job may wait for jobs of its own on the same
// pool whatever the number of threads (none included), and threads the
// system refuses are done without.

#include "parallel/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "helpers.h"
#include "tests/pool_tally.h"

namespace alzw {
namespace {

using test_support::count_share;
using test_support::Tally;

struct Job {
  Tally* tally;
  unsigned index;
};

void count_job(void* job) {
  const Job& j = *static_cast<Job*>(job);
  j.tally->runs[j.index] += 1;
}

// Pools of no thread (the waiting thread runs everything), one, and several.
const unsigned kPoolSizes[] = {0, 1, 2, 7};

TEST(ThreadPool, EveryJobAndShareRunsExactlyOnce) {
  for (const unsigned most : kPoolSizes) {
    SCOPED_TRACE(most);
    ThreadPool pool(most);
    for (const unsigned count : {0u, 1u, 2u, 7u, 1000u}) {
      Tally tally(count);
      pool.run(count, count_share, &tally);
      EXPECT_TRUE(tally.each_once()) << count;
    }
    // Single jobs, and a second batch queued behind them in the same group.
    Tally tally(2000);
    std::vector<Job> jobs(1000);
    {
      TaskGroup group(pool);
      for (unsigned i = 0; i < 1000; ++i) {
        jobs[i] = {&tally, i};
        group.run(count_job, &jobs[i]);
      }
      group.run(
          0, 1000, [](void* t, unsigned i) { count_share(t, 1000 + i); }, &tally);
      group.wait();
      EXPECT_TRUE(tally.each_once());
      // Waiting again with nothing queued returns at once; the destructor waits too.
      group.wait();
    }
    EXPECT_LE(pool.started(), most);
  }
}

TEST(ThreadPool, StartsThreadsOnlyForJobsNoIdleThreadCanTake) {
  ThreadPool pool(8);
  // The caller takes one share of three.
  Tally first(3);
  pool.run(3, count_share, &first);
  EXPECT_EQ(pool.started(), 2u);
  for (int round = 0; round < 20; ++round) {
    Tally tally(3);
    pool.run(3, count_share, &tally);
    ASSERT_TRUE(tally.each_once());
  }
  EXPECT_EQ(pool.started(), 2u);
  // One job at a time needs one thread.
  ThreadPool single_jobs(8);
  for (unsigned i = 0; i < 20; ++i) {
    Tally tally(1);
    Job job{&tally, 0};
    TaskGroup group(single_jobs);
    group.run(count_job, &job);
    group.wait();
    ASSERT_TRUE(tally.each_once());
  }
  EXPECT_EQ(single_jobs.started(), 1u);
}

// A tree of groups: each inner job makes a group of `fanout` jobs on the same
// pool and waits for it, and every other level uses the fork-join run(), as
// --auto's candidates do inside a block's job.
struct Tree {
  ThreadPool* pool;
  int fanout;
  std::atomic<int> leaves{0};
};

struct Node {
  Tree* tree;
  int depth;
};

void grow(void* node);

void grow_share(void* node, unsigned) {
  grow(node);
}

void grow(void* node) {
  const Node& n = *static_cast<Node*>(node);
  if (n.depth == 0) {
    n.tree->leaves += 1;
    return;
  }
  Node child{n.tree, n.depth - 1};
  if (n.depth % 2 == 0) {
    n.tree->pool->run(static_cast<unsigned>(n.tree->fanout), grow_share, &child);
    return;
  }
  TaskGroup group(*n.tree->pool);
  for (int i = 0; i < n.tree->fanout; ++i) group.run(grow, &child);
  group.wait();
}

TEST(ThreadPool, NestedWaitsOnOnePoolNeverDeadlock) {
  for (const unsigned most : kPoolSizes) {
    for (const int depth : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << most << " threads, depth " << depth);
      ThreadPool pool(most);
      Tree tree{&pool, 3};
      Node root{&tree, depth};
      // The root runs as a job too, so that every wait but the outermost is
      // on a pool thread (or on this one, with no thread).
      TaskGroup group(pool);
      group.run(grow, &root);
      group.wait();
      int expected = 1;
      for (int d = 0; d < depth; ++d) expected *= 3;
      EXPECT_EQ(tree.leaves.load(), expected);
      EXPECT_LE(pool.started(), most);
    }
  }
}

TEST(ThreadPool, ThreadsTheSystemRefusesAreDoneWithout) {
#if defined(__SANITIZE_ADDRESS__)
  // ThreadSanitizer copes once started; AddressSanitizer does not.
  GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
#endif
  // A process of its own, whose address space is then too small for another
  // thread's stack; it exits with one bit per broken promise.
  const test::ProgramResult r = test::run_program({}, "/dev/null", ALZW_THREAD_PROBE);
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

}  // namespace
}  // namespace alzw
