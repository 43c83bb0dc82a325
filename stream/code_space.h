#pragma once

#include <bit>
#include <cstdint>

namespace alzw {

// The numbering of codes and their widths, shared by the encoder, the
// decoder and the prune; the layout they give is described in doc/FORMAT.md.
//
// Codes 0-255 are the single bytes. Table codes run from 256 to
// last_code(max_width) and never take an all-ones value of any width: the
// all-ones value of the current width is the end code.

// 2^bits - 1: the end code of a width.
constexpr std::uint32_t all_ones(int bits) {
  return (1u << bits) - 1u;
}

constexpr std::uint32_t last_code(int max_width) {
  return (1u << max_width) - 2u;
}

// The code a table hands out when `code` is its next number: all-ones values
// are skipped.
constexpr std::uint32_t skip_all_ones(std::uint32_t code) {
  return code + ((code & (code + 1)) == 0 ? 1u : 0u);
}

// The width rule: the bits `value` needs, at least 9; a value that needs more
// than max_width bits leaves the width `current` as it is.
constexpr int fitted_width(std::uint64_t value, int max_width, int current) {
  const int n = std::bit_width(value);
  const int w = n <= max_width ? n : current;
  return w < 9 ? 9 : w;
}

// The table codes below `next_free`, the all-ones values left out.
constexpr std::uint32_t entries_below(std::uint32_t next_free) {
  std::uint32_t entries = next_free - 256;
  for (int bits = 9; bits <= 31; ++bits) {
    if (all_ones(bits) < next_free) entries -= 1;
  }
  return entries;
}

// The longest string a table of max_width can hold: each entry is its prefix
// plus one byte, so a chain has at most one entry per table code.
constexpr std::uint32_t longest_string(int max_width) {
  return last_code(max_width) - 255 + 1;
}

}  // namespace alzw
