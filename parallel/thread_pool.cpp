/*
 * Works off one mutex-guarded queue of calls with the pool's threads and the waiting callers
 * alike. A TaskGroup queues an entry, and serve() threads take calls from the front, while
 * TaskGroup::wait() takes its own group's wherever they stand. Both go through run_next(), which
 * runs the call unlocked and then lowers the group's pending_, whose zero ends the wait.
 */
#include "parallel/thread_pool.h"

#include <algorithm>

namespace alzw {

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned ThreadPool::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

bool ThreadPool::queue(const Entry& entry, std::unique_lock<std::mutex>&) {
  try {
    queued_.push_back(entry);
  } catch (...) {
    return false;
  }
  const unsigned calls = entry.count - entry.next;
  unclaimed_ += calls;
  entry.group->pending_ += calls;
  // With 5 calls and 2 idle threads, this wakes 2 and the loop below starts up to 3 more.
  const unsigned wake = std::min(calls, idle_);
  for (unsigned i = 0; i < wake; ++i) work_.notify_one();
  // A thread for each call that the idle threads and those just started
  // cannot take.
  while (!refused_ && threads_.size() < most_ && unclaimed_ > idle_ + starting_) {
    try {
      threads_.emplace_back([this] { serve(); });
      ++starting_;
    } catch (...) {
      refused_ = true;
    }
  }
  return true;
}

void ThreadPool::run_next(Queue::iterator at, std::unique_lock<std::mutex>& lock) {
  // Copied under the lock, since the erase below, or a push by another thread once unlocked,
  // invalidates `at`.
  const Entry call = *at;
  const unsigned index = at->next++;
  if (at->next == at->count) queued_.erase(at);
  --unclaimed_;
  lock.unlock();
  if (call.job != nullptr) {
    call.job(call.context);
  } else {
    call.share(call.context, index);
  }
  lock.lock();
  // Told while the lock is held: once the waiter sees the count at zero it
  // may destroy the group.
  TaskGroup& group = *call.group;
  if (--group.pending_ == 0) group.done_.notify_all();
}

void ThreadPool::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Whoever starts a thread holds the mutex until ++starting_ is done, so this cannot come first.
  --starting_;
  for (;;) {
    if (!queued_.empty()) {
      run_next(queued_.begin(), lock);
      continue;
    }
    // Looked at only when the queue is empty, so calls still queued are run before the thread
    // ends.
    if (stopping_) return;
    ++idle_;
    work_.wait(lock);
    --idle_;
  }
}

void ThreadPool::run(unsigned count, Share share, void* context) {
  if (count == 0) return;
  if (count > 1) {
    TaskGroup group(*this);
    group.run(1, count, share, context);
    share(context, 0);
    group.wait();
    return;
  }
  share(context, 0);
}

void TaskGroup::run(ThreadPool::Job job, void* context) {
  {
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    if (pool_.queue({nullptr, job, context, 0, 1, this}, lock)) return;
  }
  job(context);
}

void TaskGroup::run(unsigned first, unsigned count, ThreadPool::Share share, void* context) {
  if (first >= count) return;
  {
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    if (pool_.queue({share, nullptr, context, first, count, this}, lock)) return;
  }
  // Nothing was queued, so pending_ is unchanged; the lock is released first because a share may
  // queue work itself.
  for (unsigned i = first; i < count; ++i) share(context, i);
}

void TaskGroup::wait() {
  std::unique_lock<std::mutex> lock(pool_.mutex_);
  while (pending_ != 0) {
    // Searched afresh each time, as the queue may have changed while the last call ran unlocked.
    const auto own = std::find_if(pool_.queued_.begin(), pool_.queued_.end(),
                                  [this](const ThreadPool::Entry& e) { return e.group == this; });
    if (own != pool_.queued_.end()) {
      pool_.run_next(own, lock);
      continue;
    }
    // What is left is running on other threads: no one else queues for
    // this group.
    done_.wait(lock, [this] { return pending_ == 0; });
  }
}

}  // namespace alzw
