#pragma once

// A file read and written a piece at a time for a coder, its failures kept
// in the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "app/everyday/frame_files.h"

namespace alzw {

inline constexpr std::size_t kPiece = 1 << 16;

// The buffers a file is read into and the coder writes into, a piece each;
// false when out of memory.
bool allocate_pieces(std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);

// Fills `buffer` from its start as far as the file goes: `got` bytes, fewer
// at its end; false on a read error (errno kept in run).
bool read_some(std::FILE* in, std::vector<std::uint8_t>& buffer, std::size_t& got, FrameRun& run);

// Writes all of `bytes` (nothing without an output); false on a write error
// (errno kept in run).
bool write_all(std::FILE* out, std::span<const std::uint8_t> bytes, FrameRun& run);

}  // namespace alzw
