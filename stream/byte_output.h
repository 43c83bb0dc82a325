#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "stream/allocate_buffer.h"

namespace alzw {

// Buffered byte writer over a FILE* it does not own. Every fwrite and the
// final flush are checked; after the first failure `failed` stays set and
// nothing more is written.
struct ByteOutput {
  static constexpr std::size_t kBufferSize = 1 << 17;

  std::FILE* file = nullptr;
  std::vector<std::uint8_t> buffer;
  std::size_t len = 0;
  std::size_t written = 0;  // bytes at the front already in the file, kept as history
  bool failed = false;

  // Returns false when the buffer cannot be allocated.
  bool attach(std::FILE* f, std::size_t size = kBufferSize) {
    file = f;
    return allocate_buffer(buffer, size);
  }

  void put(std::uint8_t byte) {
    if (len == buffer.size()) drain();
    buffer[len++] = byte;
  }

  // Room for `n` more bytes (at most the buffer's size) at the end of the
  // buffer, to be filled in any order and then taken with advance(n).
  std::uint8_t* room(std::size_t n) {
    if (buffer.size() - len < n) drain();
    return buffer.data() + len;
  }

  void advance(std::size_t n) { len += n; }

  // Writes the buffer to the file.
  void drain();

  // Writes the buffer to the file, then keeps its last `keep` bytes (or all,
  // if fewer) at the front as history, not to be written again. Returns how
  // far they moved.
  std::size_t drain_keeping(std::size_t keep);

  // Drains the buffer and flushes the file; returns true when all went out.
  bool flush();
};

}  // namespace alzw
