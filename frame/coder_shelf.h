#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "alzw/alzw.h"

namespace alzw::frame {

// The coders of a window's jobs, kept between blocks for whichever job runs
// next, each with its tables for the next block of its width: blocks of a
// few widths in turn reuse a coder of their own width each, so that none is
// rebuilt at every change of width.
template <typename Coder>
class CoderShelf {
 public:
  // At most `most` coders stay idle: as many as run at once and one more,
  // for another width.
  explicit CoderShelf(std::size_t most = SIZE_MAX) : most_(std::max<std::size_t>(most, 1)) {}

  // A coder and what its tables hold (0 for a new one), last started at
  // `width`. Lent with another width, its tables are the caller's to drop.
  struct Lent {
    std::unique_ptr<Coder> coder;
    int width = 0;
    std::size_t bytes = 0;
  };

  // The idle coder last started at `width` that came back last; without one,
  // a new coder while the shelf has room for it, else the one idle longest.
  // Null when out of memory.
  Lent take(int width) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::size_t at = lent_at(width);
      if (at != kNone) {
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

  // Back on the shelf; past `most` idle coders the one idle longest is
  // dropped (its memory freed), as is this one when the shelf cannot grow.
  void put(Lent lent) {
    Lent dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      idle_.push_back(std::move(lent));
      idle_bytes_ += idle_.back().bytes;
    } catch (...) {
      return;
    }
    if (idle_.size() > most_) {
      dropped = std::move(idle_.front());
      idle_.erase(idle_.begin());
      idle_bytes_ -= dropped.bytes;
    }
  }

  // What the idle coders' tables hold, and `reused`: what those of the one
  // take(width) would lend hold when it was started at `width` (0 if none),
  // which a block of that width starts over again.
  std::size_t idle_bytes(int width, std::size_t& reused) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t at = lent_at(width);
    reused = at != kNone && idle_[at].width == width ? idle_[at].bytes : 0;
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
  static constexpr std::size_t kNone = SIZE_MAX;

  // Where the coder take(width) lends is, kNone for a new one.
  std::size_t lent_at(int width) const {
    for (std::size_t i = idle_.size(); i-- > 0;) {
      if (idle_[i].width == width) return i;
    }
    return idle_.size() < most_ ? kNone : 0;
  }

  mutable std::mutex mutex_;
  std::vector<Lent> idle_;  // the one idle longest first
  std::size_t idle_bytes_ = 0;
  std::size_t most_;
};

}  // namespace alzw::frame
