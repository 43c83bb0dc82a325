#pragma once

// What the thread pool's tests count: how often each index of a batch ran.

#include <atomic>
#include <cstddef>
#include <vector>

namespace alzw::test_support {

struct Tally {
  explicit Tally(std::size_t n) : runs(n) {}
  std::vector<std::atomic<int>> runs;
  bool each_once() const {
    for (const std::atomic<int>& r : runs) {
      if (r.load() != 1) return false;
    }
    return true;
  }
};

inline void count_share(void* tally, unsigned i) {
  static_cast<Tally*>(tally)->runs[i] += 1;
}

}  // namespace alzw::test_support
