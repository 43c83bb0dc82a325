#pragma once

#include <cstdint>

#include "alzw/alzw.h"

namespace alzw {

// The largest count either form's thread option accepts; a larger one is
// refused as a mistake. Counts above the coders' own limit, kMostThreads in
// alzw.h, are accepted and act as kMostThreads.
inline constexpr unsigned kMostThreadsAccepted = 4096;
static_assert(kMostThreadsAccepted >= kMostThreads);

// The cores this process may run on (its CPU affinity, so that taskset
// counts).
unsigned available_cores();

// The workers a FrameEncoder or FrameDecoder gets for `threads`: one thread
// codes on the calling thread itself, with no worker to hand to.
inline unsigned workers_for(unsigned threads) {
  return threads <= 1 ? 0 : threads;
}

// Compressing's memory budget when --memory is not given: a quarter of
// physical memory, so that the default leaves the machine most of it, and
// at most kDefaultMemoryLimit, the same ceiling restoring has.
std::uint64_t default_memory_budget();

// The threads a count of 0 means when compressing with `coding`: the most,
// from 1 up to `cores`, whose frame_encoder_memory() fits `budget` (0: no
// budget), and 1 when not even one thread does.
unsigned threads_within(FrameOptions coding, unsigned cores, std::uint64_t budget);

}  // namespace alzw
