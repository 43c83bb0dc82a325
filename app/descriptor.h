#pragma once

#include <unistd.h>

namespace alzw {

// Owns one file descriptor; closes it when it goes out of scope. close()
// reports whether the close succeeded, so that a failed final write is not
// lost.
struct Descriptor {
  int fd = -1;
  bool owned = true;  // false for the process's standard descriptors

  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  // Returns 0, or non-zero when closing failed. A standard descriptor stays
  // open: the process still owns it.
  int close() {
    if (fd < 0) return 0;
    const int closing = fd;
    fd = -1;
    return owned ? ::close(closing) : 0;
  }
};

}  // namespace alzw
