#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_bytes.h"
#include "parallel/thread_pool.h"

namespace alzw {

// Codes blocks as jobs on a thread pool and hands them back in the order
// they were given, with a bounded window of blocks in flight: the reading
// thread fills a free slot, submits it, and takes the oldest back when the
// window is full, so memory stays at the window's slots whatever the input's
// length. Without a pool there is no job: submit() codes the slot at once.
class BlockWindow {
 public:
  struct Slot {
    // The compress side's: a block's plain bytes, and the block coded in
    // place, header and payload.
    frame::BlockBytes input;
    frame::BlockBytes output;
    // The restore side's: a payload, and the bytes it restores to.
    frame::BlockBytes payload;
    frame::BlockBytes restored;
    BlockInfo info;  // the block being restored; what was coded
    Status status = Status::ok;
  };
  // Runs on a pool thread (or the one waiting for the slot); reads only the
  // slot and `context`, and may run jobs of its own on the same pool.
  using Work = void (*)(const void* context, Slot& slot);

  // `slots` in flight (slots_for the pool's threads, or more); the pool
  // outlives the window. No pool: one slot, coded on the calling thread.
  BlockWindow(ThreadPool* pool, Work work, const void* context, std::size_t slots);
  // Waits for the slots in flight; those not yet begun are skipped.
  ~BlockWindow();
  BlockWindow(const BlockWindow&) = delete;
  BlockWindow& operator=(const BlockWindow&) = delete;

  // False when the slots could not be allocated.
  bool ready() const { return !slots_.empty(); }
  bool full() const { return pushed_ - popped_ == slots_.size(); }
  bool empty() const { return pushed_ == popped_; }

  // The slot to fill next; only while !full().
  Slot& free_slot() { return slots_[pushed_ % slots_.size()]; }
  // Hands the filled slot over; it is not to be touched until oldest()
  // returns it. `here`: coded at once on the calling thread instead, for a
  // block too small to be worth a worker's wake-up.
  void submit(bool here = false);
  // Waits until the oldest submitted slot is coded and returns it; only while !empty().
  Slot& oldest();
  // Frees the oldest slot for reuse.
  void pop() { ++popped_; }

  // Every slot, by place, and whether one is in flight (submitted and not
  // yet popped); only the reading thread may touch one that is not.
  std::size_t size() const { return slots_.size(); }
  std::size_t free_at() const { return pushed_ % slots_.size(); }
  std::size_t oldest_at() const { return popped_ % slots_.size(); }
  Slot& slot(std::size_t at) { return slots_[at]; }
  bool in_flight(std::size_t at) const {
    const std::uint64_t n = slots_.size();
    return (at + n - popped_ % n) % n < pushed_ - popped_;
  }
  // Whether a slot in flight is coded, without waiting: its job no longer
  // touches it, so the reading thread may take what it has no more use for.
  bool coded(std::size_t at) const {
    return codings_.empty() || codings_[at].coded.load(std::memory_order_acquire);
  }
  // Whether a slot's job may still touch it: in flight and not yet coded.
  bool coding(std::size_t at) const { return in_flight(at) && !coded(at); }
  // Jobs ended so far; and a wait until more have than `seen`, whichever
  // slot's ends first. When none in flight has begun (no thread took one),
  // the oldest not begun is coded here instead.
  std::uint64_t jobs_done() const;
  void wait_past(std::uint64_t seen);

  // The slots in flight: one a thread and one more for every four, so that
  // threads have the next blocks ready while the oldest is written out. Each
  // spare holds a block, its packed bytes and no coder: a quarter more slots
  // keeps a pipeline near 2 blocks a thread (doc/BENCHMARKS.md, memory of a
  // pipeline).
  static std::size_t slots_for(unsigned threads) {
    return threads == 0 ? 1 : threads + (threads + 3) / 4;
  }

 private:
  // A slot's job on the pool.
  struct Coding {
    Coding(ThreadPool& pool, BlockWindow& window, Slot& slot)
        : group(pool), window(window), slot(slot) {}
    TaskGroup group;
    BlockWindow& window;
    Slot& slot;
    std::atomic<bool> begun{false};
    std::atomic<bool> coded{true};  // false from submit() until its job ends
  };
  static void code(void* coding);

  Work work_;
  const void* context_;
  std::vector<Slot> slots_;
  std::deque<Coding> codings_;  // one a slot; after slots_, so that it goes first
  std::uint64_t pushed_ = 0;    // slots submitted
  std::uint64_t popped_ = 0;    // slots taken back
  std::atomic<bool> stopping_{false};
  mutable std::mutex ended_mutex_;
  std::condition_variable ended_;
  std::uint64_t jobs_done_ = 0;  // under ended_mutex_
};

}  // namespace alzw
