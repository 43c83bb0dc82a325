#pragma once

#include "alzw/alzw.h"

namespace alzw {

// The largest count either form's thread option accepts; a larger one is
// refused as a mistake. Counts above the coders' own limit, kMostThreads in
// alzw.h, are accepted and act as kMostThreads.
inline constexpr unsigned kMostThreadsAccepted = 4096;
static_assert(kMostThreadsAccepted >= kMostThreads);

// The threads a count of 0 means: the cores this process may run on (its
// CPU affinity, so that taskset counts).
unsigned available_cores();

}  // namespace alzw
