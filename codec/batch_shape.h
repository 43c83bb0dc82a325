#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "alzw/alzw.h"
#include "parallel/thread_pool.h"

namespace alzw {

// How a coder shares out its batches: how many threads, and how many input
// bytes each takes at a time. Bounded, so that threads x chunk cannot
// overflow.
struct BatchShape {
  static constexpr std::size_t kMostChunk = std::size_t{64} << 20;

  unsigned threads = 1;
  std::size_t chunk = 0;

  // 0 threads act as 1, a chunk of 0 bytes as `default_chunk`.
  void set(unsigned n, std::size_t chunk_bytes, std::size_t default_chunk) {
    threads = n == 0 ? 1 : n < kMostThreads ? n : kMostThreads;
    chunk = chunk_bytes == 0 ? default_chunk : chunk_bytes < kMostChunk ? chunk_bytes : kMostChunk;
  }

  bool threaded() const { return threads > 1; }

  // The input a full batch holds.
  std::size_t batch_bytes() const { return std::size_t{threads} * chunk; }

  // Shares for a batch of `bytes`: a chunk each, at most one a thread, at
  // least one.
  unsigned shares_for(std::size_t bytes) const {
    const std::size_t n = (bytes + chunk - 1) / chunk;
    return n == 0 ? 1 : n < threads ? static_cast<unsigned>(n) : threads;
  }
};

// A coder's pool and a share record for each of `threads`, made as first
// needed, the pool again when the count grows (the calling thread works too,
// so the pool needs one thread fewer); false when out of memory.
template <typename Share>
bool ensure_pool_and_shares(std::unique_ptr<ThreadPool>& pool, std::vector<Share>& shares,
                            unsigned threads) {
  try {
    if (!pool || pool->most_threads() < threads - 1)
      pool = std::make_unique<ThreadPool>(threads - 1);
    if (shares.size() < threads) shares.resize(threads);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace alzw
