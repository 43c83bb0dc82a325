#include "app/thread_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace alzw {

unsigned available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::uint64_t default_memory_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kDefaultMemoryLimit;
  const std::uint64_t quarter =
      static_cast<std::uint64_t>(pages) / 4 * static_cast<std::uint64_t>(page_size);
  return std::min(quarter, kDefaultMemoryLimit);
}

unsigned threads_within(FrameOptions coding, unsigned cores, std::uint64_t budget) {
  unsigned threads = std::clamp(cores, 1u, kMostThreads);
  if (budget == 0) return threads;
  for (; threads > 1; --threads) {
    coding.workers = workers_for(threads);
    if (frame_encoder_memory(coding) <= budget) break;
  }
  return threads;
}

}  // namespace alzw
