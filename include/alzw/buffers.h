#pragma once

// The caller's buffers, which every streaming call reads and writes. The
// caller owns both: each call reads from in.src + in.pos up to in.size and
// writes to out.dst + out.pos up to out.size, and moves both pos fields on by
// what it used. Any split of the input and of the output space, down to one
// byte at a time, gives the same bytes as one call with everything.

#include <cstddef>

#pragma GCC visibility push(default)

namespace alzw {

// The caller's input: src[pos, size) is still to be read.
struct InBuffer {
  const void* src = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// The caller's output space: dst[pos, size) may be written.
struct OutBuffer {
  void* dst = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

}  // namespace alzw

#pragma GCC visibility pop
