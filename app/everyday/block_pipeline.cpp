#include "app/everyday/block_pipeline.h"

namespace alzw {

BlockPipeline::BlockPipeline(unsigned threads, Work work, const void* context)
    : threads_(threads == 0 ? 1 : threads), work_(work), context_(context) {
  try {
    slots_.resize(window(threads_));
    done_.assign(slots_.size(), 0);
  } catch (...) {
    slots_.clear();
  }
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BlockPipeline::submit() {
  const std::size_t at = pushed_ % slots_.size();
  ++pushed_;
  // Workers start as blocks arrive, so a small input starts no more of them
  // than it has blocks.
  if (threads_ > 1 && workers_.size() < threads_ && workers_.size() < pushed_ - popped_) {
    try {
      workers_.reserve(threads_);
      workers_.emplace_back([this] { serve(); });
    } catch (...) {
      // No more threads: those there are do the work, or this one does.
    }
  }
  if (workers_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++offered_;
    ++claimed_;
    work_(context_, slots_[at]);
    done_[at] = 1;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++offered_;
  }
  work_ready_.notify_one();
}

BlockPipeline::Slot& BlockPipeline::oldest() {
  const std::size_t at = popped_ % slots_.size();
  std::unique_lock<std::mutex> lock(mutex_);
  work_done_.wait(lock, [&] { return done_[at] != 0; });
  done_[at] = 0;
  return slots_[at];
}

void BlockPipeline::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || claimed_ < offered_; });
    if (stopping_) return;
    const std::size_t at = claimed_++ % slots_.size();
    lock.unlock();
    work_(context_, slots_[at]);
    lock.lock();
    done_[at] = 1;
    work_done_.notify_all();
  }
}

}  // namespace alzw
