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

  // A writer for a part of a stream packed on its own, to go at bit `at`
  // of the stream: its first byte starts with at % 8 zeros, which splice()
  // fills with the bits before the part.
  static BitWriter joining_at(std::uint64_t at) { return {0, static_cast<int>(at % 8)}; }

  // The writer that wrote the first `bit` bits of `packed`: the bits of
  // the last, partly filled byte are pending again.
  static BitWriter after(const std::uint8_t* packed, std::uint64_t bit) {
    const int pending = static_cast<int>(bit % 8);
    return {pending == 0 ? 0 : std::uint32_t{packed[bit / 8]} >> (8 - pending), pending};
  }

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

  // Stores the whole bytes pending at `out` one by one, where four bytes
  // of room may be missing; returns how many.
  std::size_t store_whole(std::uint8_t* out) {
    std::size_t n = 0;
    while (count >= 8) {
      count -= 8;
      out[n++] = static_cast<std::uint8_t>(bits >> count);
    }
    return n;
  }

  // Stores the pending bits (fewer than 8), zeros below them, as one last
  // byte of a part for splice(); returns how many bytes that is, 0 or 1.
  std::size_t store_last(std::uint8_t* out) const {
    if (count == 0) return 0;
    *out = static_cast<std::uint8_t>(bits << (8 - count));
    return 1;
  }
};

// Lays a part packed on its own (by a writer from joining_at(at), its last
// byte by store_last) at bit `at` of `to`, after the bits there: its first
// byte joins the bits before it in to[at / 8], and the bits below its last
// bits are zeros for the next part. `part_bits` counts from the part's first
// byte, its leading at % 8 zeros included.
inline void splice(std::uint8_t* to, std::uint64_t at, const std::uint8_t* part,
                   std::uint64_t part_bits) {
  const auto part_bytes = static_cast<std::size_t>((part_bits + 7) / 8);
  std::uint8_t* const dst = to + at / 8;
  if (at % 8 == 0) {
    std::memcpy(dst, part, part_bytes);
  } else {
    dst[0] = static_cast<std::uint8_t>(dst[0] | part[0]);
    std::memcpy(dst + 1, part + 1, part_bytes - 1);
  }
}

}  // namespace alzw
