#pragma once

namespace alzw {

// The most threads either form's thread option takes.
inline constexpr unsigned kMostThreads = 4096;

// The threads a count of 0 means: the cores this process may run on (its
// CPU affinity, so that taskset counts).
unsigned available_cores();

}  // namespace alzw
