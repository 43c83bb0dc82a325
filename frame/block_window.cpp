#include "frame/block_window.h"

namespace alzw {

BlockWindow::BlockWindow(ThreadPool* pool, Work work, const void* context)
    : work_(work), context_(context) {
  try {
    slots_.resize(slots_for(pool == nullptr ? 0 : pool->most_threads()));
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
  if (!c.window.stopping_.load(std::memory_order_relaxed)) {
    c.window.work_(c.window.context_, c.slot);
  }
}

void BlockWindow::submit(bool here) {
  const std::size_t at = pushed_ % slots_.size();
  ++pushed_;
  if (codings_.empty() || here) {
    work_(context_, slots_[at]);
    return;
  }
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
