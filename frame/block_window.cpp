#include "frame/block_window.h"

namespace alzw {

BlockWindow::BlockWindow(ThreadPool* pool, Work work, const void* context, std::size_t slots)
    : work_(work), context_(context) {
  try {
    slots_.resize(pool == nullptr ? 1 : slots);
    if (pool != nullptr) {
      for (Slot& slot : slots_) codings_.emplace_back(*pool, *this, slot);
    }
  } catch (...) {
    codings_.clear();
    slots_.clear();
  }
}

BlockWindow::~BlockWindow() {
  // The reader stops early only on an error: what it would not take back is
  // not coded.
  stopping_.store(true, std::memory_order_relaxed);
  for (Coding& coding : codings_) coding.group.wait();
}

void BlockWindow::code(void* coding) {
  Coding& c = *static_cast<Coding*>(coding);
  c.begun.store(true, std::memory_order_relaxed);
  if (!c.window.stopping_.load(std::memory_order_relaxed)) {
    c.window.work_(c.window.context_, c.slot);
  }
  c.coded.store(true, std::memory_order_release);
  // Counted under the lock, so that a waiter that saw the slot uncoded is
  // already asleep and is woken.
  {
    std::lock_guard<std::mutex> lock(c.window.ended_mutex_);
    ++c.window.jobs_done_;
  }
  c.window.ended_.notify_all();
}

std::uint64_t BlockWindow::jobs_done() const {
  std::lock_guard<std::mutex> lock(ended_mutex_);
  return jobs_done_;
}

void BlockWindow::wait_past(std::uint64_t seen) {
  if (codings_.empty()) return;
  std::unique_lock<std::mutex> lock(ended_mutex_);
  while (jobs_done_ <= seen) {
    std::size_t not_begun = slots_.size();
    bool running = false;
    for (std::uint64_t k = popped_; k < pushed_; ++k) {
      const std::size_t at = k % slots_.size();
      if (codings_[at].coded.load(std::memory_order_acquire)) continue;
      if (codings_[at].begun.load(std::memory_order_relaxed)) {
        running = true;
      } else if (not_begun == slots_.size()) {
        not_begun = at;
      }
    }
    if (!running) {
      lock.unlock();
      if (not_begun != slots_.size()) codings_[not_begun].group.wait();
      return;
    }
    ended_.wait(lock);
  }
}

void BlockWindow::submit(bool here) {
  const std::size_t at = pushed_ % slots_.size();
  ++pushed_;
  if (codings_.empty() || here) {
    work_(context_, slots_[at]);
    return;
  }
  codings_[at].begun.store(false, std::memory_order_relaxed);
  codings_[at].coded.store(false, std::memory_order_relaxed);
  codings_[at].group.run(code, &codings_[at]);
}

BlockWindow::Slot& BlockWindow::oldest() {
  const std::size_t at = popped_ % slots_.size();
  // A slot no pool thread has begun (its thread still starting, or refused
  // by the system) is coded here rather than waited for.
  if (!codings_.empty()) codings_[at].group.wait();
  return slots_[at];
}

}  // namespace alzw
