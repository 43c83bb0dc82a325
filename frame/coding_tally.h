#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "alzw/alzw.h"
#include "codec/interface.h"

namespace alzw::frame {

// What a frame coder's progress() reads on another thread: its jobs add the
// pieces they code and each block once it is whole. One lock keeps the
// figures of a reading together; it is taken about once a MiB coded.
class CodingTally {
 public:
  void add_piece(std::uint64_t input, std::uint64_t plain) {
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.input += input;
    figures_.plain += plain;
  }
  void add_block(std::uint64_t plain, std::uint64_t packed) {
    std::lock_guard<std::mutex> lock(mutex_);
    figures_.blocks_plain += plain;
    figures_.blocks_packed += packed;
  }
  FrameProgress read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
  }

 private:
  mutable std::mutex mutex_;
  FrameProgress figures_;
};

// One block's plain bytes in the tally as its coders get through them. With
// --auto the block is coded once for each of `codings` candidates, so a
// piece coded counts that share of its bytes; end() makes the block whole
// (a coding that stopped early, as a stored block's does, leaves the rest
// to it). Coders on several threads may share one.
class BlockCount {
 public:
  BlockCount(CodingTally& tally, std::uint64_t size, std::uint64_t codings)
      : tally_(tally), size_(size), codings_(std::max<std::uint64_t>(codings, 1)) {}

  PieceHook hook() { return PieceHook{&BlockCount::on_piece, this}; }

  void end() {
    const std::uint64_t rest = size_ - share(done_.load(std::memory_order_relaxed));
    tally_.add_piece(rest, rest);
  }

 private:
  // The block's bytes that `done` bytes coded stand for.
  std::uint64_t share(std::uint64_t done) const { return std::min(size_, done / codings_); }

  static void on_piece(void* context, std::size_t bytes) {
    auto& count = *static_cast<BlockCount*>(context);
    // Each piece adds what it moves the share by, so that the pieces of
    // every thread add up to the share of their sum.
    const std::uint64_t before = count.done_.fetch_add(bytes, std::memory_order_relaxed);
    const std::uint64_t gained = count.share(before + bytes) - count.share(before);
    if (gained != 0) count.tally_.add_piece(gained, gained);
  }

  CodingTally& tally_;
  const std::uint64_t size_;
  const std::uint64_t codings_;
  std::atomic<std::uint64_t> done_{0};
};

}  // namespace alzw::frame
