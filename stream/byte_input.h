#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "stream/allocate_buffer.h"

namespace alzw {

// Buffered byte reader over a FILE* it does not own. A read error is kept in
// `failed` and reads as the end of the input, so that the coder stops at once;
// the run then reports the error instead of a success.
struct ByteInput {
  static constexpr std::size_t kBufferSize = 1 << 17;

  std::FILE* file = nullptr;
  std::vector<std::uint8_t> buffer;
  std::size_t pos = 0;
  std::size_t len = 0;
  std::uint64_t bytes_read = 0;  // real bytes taken from the file
  bool ended = false;
  bool failed = false;

  // Returns false when the buffer cannot be allocated.
  bool attach(std::FILE* f) {
    file = f;
    return allocate_buffer(buffer, kBufferSize);
  }

  // The next byte as 0-255, or -1 at the end of the input (or after an error).
  int next() {
    if (pos < len) return buffer[pos++];
    return refill();
  }

  int refill();
};

}  // namespace alzw
