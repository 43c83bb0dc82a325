#include "app/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace alzw {

void keep_freed_memory_between_files() {
#if defined(__GLIBC__)
  // Up to 64 MiB of free heap stays mapped; the peak is unchanged, as the
  // next file's coder takes the same memory again.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace alzw
