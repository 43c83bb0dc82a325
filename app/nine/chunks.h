#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "alzw/alzw.h"

namespace alzw {

inline bool allocate_chunk(std::vector<std::uint8_t>& chunk, std::size_t size) {
  try {
    chunk.resize(size);
    return true;
  } catch (...) {
    return false;
  }
}

// The run's input, read in chunks. A read error is kept in `failed` and reads
// as the end of the input, so that the coding stops at once; the run then
// reports the error instead of a success.
struct ChunkReader {
  static constexpr std::size_t kChunk = 1 << 17;

  std::FILE* file = nullptr;
  std::vector<std::uint8_t> chunk;
  bool ended = false;
  bool failed = false;

  // False when out of memory.
  bool allocate() { return allocate_chunk(chunk, kChunk); }

  // Points `in` at the next chunk; false at the end of the input.
  bool next(InBuffer& in) {
    if (ended) return false;
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
    if (n == 0) {
      ended = true;
      if (std::ferror(file)) failed = true;
      return false;
    }
    in = InBuffer{chunk.data(), n, 0};
    return true;
  }
};

// The run's output, written in chunks. After the first failed write `failed`
// stays set and nothing more is written; the run stops coding at once, so
// that the rest of the input is not read for nothing.
struct ChunkWriter {
  static constexpr std::size_t kChunk = 1 << 17;

  std::FILE* file = nullptr;
  std::vector<std::uint8_t> chunk;
  bool failed = false;

  // False when out of memory.
  bool allocate() { return allocate_chunk(chunk, kChunk); }

  OutBuffer space() { return OutBuffer{chunk.data(), chunk.size(), 0}; }

  // Writes what the coder put into `out` and empties it; false once a write
  // has failed.
  bool write(OutBuffer& out) {
    if (!failed && out.pos != 0 && std::fwrite(chunk.data(), 1, out.pos, file) != out.pos) {
      failed = true;
    }
    out.pos = 0;
    return !failed;
  }

  // Writes the rest and flushes the file; true when all went out.
  bool flush(OutBuffer& out) {
    write(out);
    if (!failed && std::fflush(file) != 0) failed = true;
    return !failed;
  }
};

}  // namespace alzw
