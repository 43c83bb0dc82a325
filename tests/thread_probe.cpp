// Starts pool threads with too little address space left for another
// thread's stack: run by the thread pool test as a process of its own, so
// that no stack cached from threads of other tests serves the new ones.
// Exits 0 when the jobs all ran once, on the threads there were or on the
// waiting one, and the pool started no thread past the refusal; otherwise
// one bit per broken promise.

#include <sys/resource.h>

#include <atomic>
#include <vector>

#include "parallel/thread_pool.h"
#include "tests/address_limit.h"
#include "tests/pool_tally.h"

namespace {

using alzw::test_support::count_share;
using alzw::test_support::Tally;

// A job that runs a batch of its own on the same pool and waits for it.
struct Nested {
  alzw::ThreadPool* pool;
  Tally* tally;
};

void nested_job(void* nested) {
  const Nested& n = *static_cast<Nested*>(nested);
  n.pool->run(static_cast<unsigned>(n.tally->runs.size()), count_share, n.tally);
}

}  // namespace

int main() {
  using alzw::TaskGroup;
  using alzw::ThreadPool;
  int failures = 0;
  ThreadPool pool(6);
  Tally warm(3);
  pool.run(3, count_share, &warm);
  if (!warm.each_once() || pool.started() != 2) failures |= 1;

  // Room for the heap's small needs, not for a thread's stack of megabytes.
  rlimit limit{};
  if (!alzw::test::limit_address_space(1 << 20, limit)) return 64;

  // Five more threads wanted, none given: the two there are and this one do it.
  Tally more(40);
  pool.run(40, count_share, &more);
  if (!more.each_once()) failures |= 2;
  if (pool.started() != 2) failures |= 4;

  // A pool that can start none: the waiting thread runs every job, and the
  // batch each job waits for.
  ThreadPool none(4);
  Tally first(5);
  Tally second(5);
  Nested jobs[] = {{&none, &first}, {&none, &second}};
  {
    TaskGroup group(none);
    for (Nested& job : jobs) group.run(nested_job, &job);
  }
  if (!first.each_once() || !second.each_once()) failures |= 8;
  if (none.started() != 0) failures |= 16;
  return failures;
}
