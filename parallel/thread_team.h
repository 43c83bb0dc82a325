#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace alzw {

// A few threads kept for the life of a coder, so that each batch of shares
// costs a wake-up rather than a thread start. The calling thread works too:
// run() returns when every share is done.
class ThreadTeam {
 public:
  using Work = void (*)(void* context, unsigned share);

  ThreadTeam() = default;
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  // Starts helpers until there are `helpers` of them, or the system refuses
  // one; the shares of a refused thread are done by the others.
  void hire(unsigned helpers);

  // Runs work(context, s) for every s in [0, shares), each exactly once.
  void run(unsigned shares, Work work, void* context);

 private:
  void serve();
  bool take(unsigned& share);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> helpers_;
  Work work_ = nullptr;
  void* context_ = nullptr;
  unsigned shares_ = 0;
  unsigned next_ = 0;
  unsigned finished_ = 0;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
};

}  // namespace alzw
