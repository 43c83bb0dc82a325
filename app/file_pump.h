#pragma once

// Files read and written a piece at a time for a coder, on their descriptors,
// through interrupted calls and short reads and writes. A failure is kept,
// never retried, and the run that meets it reports it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "alzw/alzw.h"
#include "app/descriptor.h"

namespace alzw {

// An input. Once a read meets the end or fails, this reader tries none
// again; a terminal read anew after its end (^D) gives what is typed next.
struct FileReader {
  Descriptor file;
  std::vector<std::uint8_t> piece;  // what next() reads into
  bool ended = false;               // a read found the end of the file
  int error_number = 0;             // errno of a failed read
  int held = -1;                    // the byte peek() read, the next read's first

  bool failed() const { return error_number != 0; }

  // Gives next() pieces of `size` bytes; false when out of memory.
  bool allocate(std::size_t size);

  // Fills `bytes` as far as the file goes; returns how many it holds: all of
  // them but at the end or after a failure.
  std::size_t read(std::span<std::uint8_t> bytes);

  // Reads the next piece and points `in` at it; false when it is empty.
  bool next(InBuffer& in);

  // The next byte, still to be read; -1 at the end or after a failure.
  int peek();

  // Passes over the next `n` bytes by seeking; false, with nothing passed
  // over, where the file cannot seek (a pipe).
  bool seek_ahead(std::uint64_t n);
};

// An output. After the first failed write nothing more is written, so that a
// run can stop at once instead of coding the rest for nothing.
struct FileWriter {
  int fd = -1;                      // none: the bytes are dropped (a run that only checks)
  std::vector<std::uint8_t> piece;  // what space() hands the coder
  int error_number = 0;             // errno of the failed write

  bool failed() const { return error_number != 0; }

  // Gives space() pieces of `size` bytes; false when out of memory.
  bool allocate(std::size_t size);

  OutBuffer space() { return OutBuffer{piece.data(), piece.size(), 0}; }

  // Writes what the coder put into `out` (from space()) and empties it;
  // false once a write has failed.
  bool write(OutBuffer& out);
};

}  // namespace alzw
