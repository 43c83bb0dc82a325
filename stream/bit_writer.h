#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stream/code_space.h"

namespace alzw {

// Packs codes most significant bit first. Between codes fewer than 8 bits
// wait, right-aligned; bits pending when a stream ends are dropped (the
// padding after the end code makes sure no code bit is among them).
struct BitWriter {
  std::uint32_t bits = 0;  // the pending bits in the low `count`; above them, stale ones
  int count = 0;

  // Adds the low `width` bits of `code` (width + count at most 32).
  void append(std::uint32_t code, int width) {
    bits = bits << width | (code & all_ones(width));
    count += width;
  }

  // Stores the next four bytes of output at `out` whatever they hold, and
  // returns how many of them are whole (count must be 1 to 32): no branch on
  // how many bytes a code completes. At least 4 bytes of room are needed.
  std::size_t store4(std::uint8_t* out) {
    // One 32-bit store, most significant byte first.
    const std::uint32_t top = __builtin_bswap32(bits << (32 - count));
    std::memcpy(out, &top, 4);
    const auto whole = static_cast<std::size_t>(count >> 3);
    count &= 7;
    return whole;
  }
};

}  // namespace alzw
