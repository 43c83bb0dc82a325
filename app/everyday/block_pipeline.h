#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "alzw/alzw.h"

namespace alzw {

// Codes blocks on worker threads and hands them back in the order they were
// given, with a bounded window of blocks in flight: the reading thread fills
// a free slot, submits it, and takes the oldest back when the window is
// full, so memory stays at the window's slots whatever the input's length.
// With one thread there is no worker: submit() codes the slot at once.
class BlockPipeline {
 public:
  struct Slot {
    std::vector<std::uint8_t> input;   // a block's plain bytes, or its payload
    std::vector<std::uint8_t> output;  // the coded block, or the restored bytes
    BlockInfo info;                    // the block being restored; what was coded
    FrameStatus status = FrameStatus::ok;
  };
  // Runs on a worker thread; reads only the slot and `context`.
  using Work = void (*)(const void* context, Slot& slot);

  BlockPipeline(unsigned threads, Work work, const void* context);
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // False when the slots could not be allocated.
  bool ready() const { return !slots_.empty(); }
  bool full() const { return pushed_ - popped_ == slots_.size(); }
  bool empty() const { return pushed_ == popped_; }

  // The slot to fill next; only while !full().
  Slot& free_slot() { return slots_[pushed_ % slots_.size()]; }
  // Hands the filled slot over; it is not to be touched until oldest() returns it.
  void submit();
  // Waits until the oldest submitted slot is coded and returns it; only while !empty().
  Slot& oldest();
  // Frees the oldest slot for reuse.
  void pop() { ++popped_; }

  // The slots in flight: about one and a half per thread, so that every
  // thread has the next block ready while the oldest is written out.
  static std::size_t window(unsigned threads) {
    return threads <= 1 ? 1 : threads + (threads + 1) / 2;
  }

 private:
  void serve();

  unsigned threads_;
  Work work_;
  const void* context_;
  std::vector<Slot> slots_;
  std::vector<std::uint8_t> done_;  // per slot, under mutex_
  std::uint64_t pushed_ = 0;        // slots submitted (the reading thread's)
  std::uint64_t popped_ = 0;        // slots taken back (the reading thread's)
  std::uint64_t claimed_ = 0;       // slots a worker has begun, under mutex_
  std::uint64_t offered_ = 0;       // pushed_ as the workers see it, under mutex_
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::vector<std::thread> workers_;
};

}  // namespace alzw
