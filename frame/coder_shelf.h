#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "alzw/alzw.h"

namespace alzw::frame {

// The coders of a window's jobs, kept between blocks for whichever job runs
// next: as many exist as ever ran at once (the workers, and the reading
// thread when it codes a block itself), not one for every block in flight,
// and each keeps its tables for the next block of its width.
template <typename Coder>
class CoderShelf {
 public:
  // A coder last started at `width` if one is idle, else another idle one,
  // else a new one; null when out of memory. `bytes` is what its tables
  // hold (0 for a new one).
  struct Lent {
    std::unique_ptr<Coder> coder;
    int width = 0;
    std::size_t bytes = 0;
  };
  Lent take(int width) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::size_t at = idle_.size() - 1;
        for (std::size_t i = 0; i < idle_.size(); ++i) {
          if (idle_[i].width == width) at = i;
        }
        Lent lent = std::move(idle_[at]);
        idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(at));
        idle_bytes_ -= lent.bytes;
        return lent;
      }
    }
    try {
      return Lent{std::make_unique<Coder>(), 0, 0};
    } catch (...) {
      return Lent{};
    }
  }

  // Back on the shelf; dropped (its memory freed) when the shelf cannot grow.
  void put(Lent lent) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      idle_.push_back(std::move(lent));
      idle_bytes_ += idle_.back().bytes;
    } catch (...) {
    }
  }

  // What the idle coders' tables hold, and whether one of them was started
  // at `width` (a block of that width would reuse it).
  std::size_t idle_bytes(int width, bool& reusable) const {
    std::lock_guard<std::mutex> lock(mutex_);
    reusable = false;
    for (const Lent& lent : idle_) reusable = reusable || lent.width == width;
    return idle_bytes_;
  }

  // Frees the idle coders.
  void clear() {
    std::vector<Lent> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dropped.swap(idle_);
      idle_bytes_ = 0;
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Lent> idle_;
  std::size_t idle_bytes_ = 0;
};

}  // namespace alzw::frame
