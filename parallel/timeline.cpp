#include "parallel/timeline.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace alzw::timeline {

namespace {

struct Event {
  std::int64_t ns;
  unsigned thread;
  const char* what;
  std::uint64_t a;
  std::uint64_t b;
};

// Enough for a restore of gigabytes in 64 KiB pieces; later marks are dropped.
constexpr std::size_t kMost = std::size_t{1} << 20;

struct Marks {
  Event events[kMost];
  std::atomic<std::size_t> count{0};
  std::atomic<unsigned> threads{0};
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  ~Marks() {
    const char* name = std::getenv("ALZW_TIMELINE_FILE");
    if (name == nullptr) return;
    std::FILE* f = std::fopen(name, "w");
    if (f == nullptr) return;
    const std::size_t n = count.load() < kMost ? count.load() : kMost;
    for (std::size_t i = 0; i < n; ++i) {
      const Event& e = events[i];
      std::fprintf(f, "%lld %u %s %llu %llu\n", static_cast<long long>(e.ns), e.thread, e.what,
                   static_cast<unsigned long long>(e.a), static_cast<unsigned long long>(e.b));
    }
    std::fclose(f);
  }
};

Marks marks;

}  // namespace

void mark(const char* what, std::uint64_t a, std::uint64_t b) {
  thread_local const unsigned thread = marks.threads.fetch_add(1);
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now() - marks.start)
                              .count();
  const std::size_t at = marks.count.fetch_add(1, std::memory_order_relaxed);
  if (at < kMost) marks.events[at] = Event{ns, thread, what, a, b};
}

}  // namespace alzw::timeline
