#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace alzw {

class TaskGroup;

// Up to `most_threads` threads that run jobs from one queue. A thread starts
// only when a job arrives that no idle thread can take, so a small input
// starts no more threads than it has jobs, and stays until the pool is
// destroyed, so that a later job costs a wake-up rather than a thread start.
// Once the system refuses a thread (no threads or no memory left), the pool
// starts no more: its jobs run on the threads there are, or on the thread
// that waits for them. Jobs must not throw.
class ThreadPool {
 public:
  using Job = void (*)(void* context);
  using Share = void (*)(void* context, unsigned index);

  explicit ThreadPool(unsigned most_threads) : most_(most_threads) {}
  // Ends the threads; every group must have been waited for.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned most_threads() const { return most_; }
  // The threads started so far.
  unsigned started() const;

  // Runs share(context, i) for every i in [0, count), each exactly once, and
  // returns when all are done. The calling thread takes share 0 and then
  // any the pool's threads have not begun.
  void run(unsigned count, Share share, void* context);

  // The same with a callable: body(i).
  template <typename Body>
  void run(unsigned count, Body& body) {
    run(
        count, [](void* b, unsigned i) { (*static_cast<Body*>(b))(i); }, &body);
  }

 private:
  friend class TaskGroup;

  // Queued work: share(context, i) for i in [next, count), or job(context)
  // once; `group` is told as each call ends.
  struct Entry {
    Share share;
    Job job;
    void* context;
    unsigned next;
    unsigned count;
    TaskGroup* group;
  };
  using Queue = std::deque<Entry>;

  // With the lock held; false when there was no memory to queue it.
  bool queue(const Entry& entry, std::unique_lock<std::mutex>& lock);
  // Takes the next call of *at, runs it with the lock released, and counts it
  // done.
  void run_next(Queue::iterator at, std::unique_lock<std::mutex>& lock);
  void serve();

  const unsigned most_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  Queue queued_;
  std::vector<std::thread> threads_;
  unsigned unclaimed_ = 0;  // calls queued and not yet begun
  unsigned idle_ = 0;       // threads waiting for work
  unsigned starting_ = 0;   // threads started that have not yet looked for work
  bool refused_ = false;    // the system refused a thread: start no more
  bool stopping_ = false;
};

// Jobs on a pool that one thread waits for together. wait() runs the
// group's own jobs that no thread has begun, then sleeps until the rest are
// done, so a job may make a group of its own on the same pool and wait for
// it without deadlock, whatever the number of threads started, none
// included. A group belongs to the thread that made it.
class TaskGroup {
 public:
  explicit TaskGroup(ThreadPool& pool) : pool_(pool) {}
  ~TaskGroup() { wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Queues job(context); with no memory to queue it, runs it at once.
  void run(ThreadPool::Job job, void* context);
  // Queues share(context, i) for every i in [first, count), as one entry.
  void run(unsigned first, unsigned count, ThreadPool::Share share, void* context);
  // Returns when every job queued so far is done.
  void wait();

 private:
  friend class ThreadPool;

  ThreadPool& pool_;
  unsigned pending_ = 0;  // calls not yet done, under the pool's mutex
  std::condition_variable done_;
};

}  // namespace alzw
