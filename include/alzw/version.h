#pragma once

// The library's version: the header's, and the one linked in.

#pragma GCC visibility push(default)

// The library's version, the same as the CMake project's (a test compares
// them). ALZW_VERSION_NUMBER is major * 10000 + minor * 100 + patch.
#define ALZW_VERSION_MAJOR 0
#define ALZW_VERSION_MINOR 5
#define ALZW_VERSION_PATCH 0
#define ALZW_VERSION_NUMBER \
  (ALZW_VERSION_MAJOR * 10000 + ALZW_VERSION_MINOR * 100 + ALZW_VERSION_PATCH)

namespace alzw {

// The version of the library linked in, which may differ from the header's
// ALZW_VERSION_NUMBER when a program is built against one and run with another.
int version_number();
// "major.minor.patch", never null.
const char* version_string();

}  // namespace alzw

#pragma GCC visibility pop
