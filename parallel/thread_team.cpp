/*
 * Hands out the shares of one round at a time from a counter under the mutex. run() sets the
 * round's fields and raises round_, which tells helpers a new round is there. They and the caller
 * draw from take() until none is left, then run() sleeps until finished_ reaches shares_.
 */
#include "parallel/thread_team.h"

namespace alzw {

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void ThreadTeam::hire(unsigned helpers) {
  try {
    helpers_.reserve(helpers);
    while (helpers_.size() < helpers) helpers_.emplace_back([this] { serve(); });
  } catch (...) {
    // No more threads (or no memory for them): those there are will do.
  }
}

// Called with the mutex held.
bool ThreadTeam::take(unsigned& share) {
  if (next_ >= shares_) return false;
  share = next_++;
  return true;
}

void ThreadTeam::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A helper that first gets the lock after round_ was raised sits that round out; the caller can
  // take its shares.
  std::uint64_t seen = round_;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
    if (stopping_) return;
    seen = round_;
    unsigned share;
    while (take(share)) {
      lock.unlock();
      // Read unlocked: the run() that set these two cannot return before this share is counted.
      work_(context_, share);
      lock.lock();
      if (++finished_ == shares_) done_.notify_one();
    }
  }
}

void ThreadTeam::run(unsigned shares, Work work, void* context) {
  if (shares == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  work_ = work;
  context_ = context;
  shares_ = shares;
  next_ = 0;
  finished_ = 0;
  round_ += 1;
  if (!helpers_.empty() && shares > 1) wake_.notify_all();
  unsigned share;
  while (take(share)) {
    lock.unlock();
    work(context, share);
    lock.lock();
    ++finished_;
  }
  done_.wait(lock, [&] { return finished_ == shares_; });
}

}  // namespace alzw
