#pragma once

// For the probes that run as processes of their own: an address space
// barely larger than what the process maps already.

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace alzw::test {

// Limits the address space to what the process maps now plus `room` bytes;
// `before` receives the limit there was, to lift it again. False when the
// system refuses.
inline bool limit_address_space(rlim_t room, rlimit& before) {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  statm.close();
  getrlimit(RLIMIT_AS, &before);
  const rlimit tight{pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room, before.rlim_max};
  return setrlimit(RLIMIT_AS, &tight) == 0;
}

}  // namespace alzw::test
