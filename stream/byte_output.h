#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace alzw {

// Buffered byte writer over a FILE* it does not own. Every fwrite and the
// final flush are checked; after the first failure `failed` stays set and
// nothing more is written.
struct ByteOutput {
  static constexpr std::size_t kBufferSize = 1 << 17;

  std::FILE* file = nullptr;
  std::vector<std::uint8_t> buffer;
  std::size_t len = 0;
  bool failed = false;

  void attach(std::FILE* f) {
    file = f;
    buffer.resize(kBufferSize);
  }

  void put(std::uint8_t byte) {
    if (len == buffer.size()) drain();
    buffer[len++] = byte;
  }

  // Room for `n` more bytes (at most kBufferSize) at the end of the buffer,
  // to be filled in any order and then taken with advance(n).
  std::uint8_t* room(std::size_t n) {
    if (buffer.size() - len < n) drain();
    return buffer.data() + len;
  }

  void advance(std::size_t n) { len += n; }

  // Writes the buffer to the file.
  void drain();

  // Drains the buffer and flushes the file; returns true when all went out.
  bool flush();
};

}  // namespace alzw
