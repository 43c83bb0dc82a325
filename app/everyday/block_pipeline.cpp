#include "app/everyday/block_pipeline.h"

namespace alzw {

BlockPipeline::BlockPipeline(ThreadPool& pool, Work work, const void* context)
    : threads_(pool.most_threads() == 0 ? 1 : pool.most_threads()), work_(work), context_(context) {
  try {
    slots_.resize(window(threads_));
    if (threads_ > 1) {
      for (Slot& slot : slots_) codings_.emplace_back(pool, *this, slot);
    }
  } catch (...) {
    codings_.clear();
    slots_.clear();
  }
}

BlockPipeline::~BlockPipeline() {
  // The reader stops early only on an error: what it would not take back is
  // not coded.
  stopping_.store(true, std::memory_order_relaxed);
  for (Coding& coding : codings_) coding.group.wait();
}

void BlockPipeline::code(void* coding) {
  Coding& c = *static_cast<Coding*>(coding);
  if (!c.pipeline.stopping_.load(std::memory_order_relaxed)) {
    c.pipeline.work_(c.pipeline.context_, c.slot);
  }
}

void BlockPipeline::submit() {
  const std::size_t at = pushed_ % slots_.size();
  ++pushed_;
  if (codings_.empty()) {
    work_(context_, slots_[at]);
    return;
  }
  codings_[at].group.run(code, &codings_[at]);
}

BlockPipeline::Slot& BlockPipeline::oldest() {
  const std::size_t at = popped_ % slots_.size();
  // A slot no pool thread has begun (its thread still starting, or refused
  // by the system) is coded here rather than waited for.
  if (!codings_.empty()) codings_[at].group.wait();
  return slots_[at];
}

}  // namespace alzw
