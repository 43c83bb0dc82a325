#pragma once

#include <cstdint>
#include <vector>

namespace alzw {

// The LZW dictionary, shared in shape by both directions.
//
// Encoder: entry_code, entry_prefix and entry_byte are indexed by hash slot;
// code_entry maps a code to its slot. Decoder: entry_prefix and entry_byte
// are indexed by code. use_count is indexed by code on both sides.
//
// Codes 0-255 are the single bytes and never stored. Table codes run from 256
// to last_code = 2^max_width - 2 and never take an all-ones value of any
// width: the all-ones value of the current width is the end code.
struct StringTable {
  std::vector<std::int32_t> entry_code;
  std::vector<std::int32_t> entry_prefix;
  std::vector<std::uint8_t> entry_byte;
  std::vector<std::uint32_t> use_count;
  std::vector<std::int32_t> code_entry;

  // Replacement arrays that a prune builds and swaps in. They are allocated by
  // setup, so that a prune allocates nothing and cannot fail halfway.
  std::vector<std::int32_t> spare_entry_code;
  std::vector<std::int32_t> spare_entry_prefix;
  std::vector<std::uint8_t> spare_entry_byte;
  std::vector<std::int32_t> spare_code_entry;
  std::vector<std::int32_t> carry_map;
  std::vector<std::uint32_t> carry_stack;

  int width = 9;
  int max_width = 12;
  std::int32_t slot_count = 5021;
  int hash_shift = 4;
  std::uint32_t last_code = 4094;
  std::int32_t check_interval = 10;
  int adaptive = 0;
  std::uint32_t next_free = 256;
  int table_full = 0;
  std::uint32_t keep_threshold = 0;
  std::int32_t keep_width = 12;
  std::uint64_t keep_limit = 4096;  // 2^keep_width, saturated; see setup
  std::int32_t trigger_level = 0;

  std::uint64_t prune_attempts = 0;
  std::uint64_t prunes_kept = 0;

  // Sizes the table for `max_width` (9-16; the caller checks the range).
  // Allocates nothing.
  explicit StringTable(int max_width);

  // Stores the settings and allocates and clears the arrays. Returns 0, or 1
  // after printing "Fatal error allocating table space!\n".
  int setup(int adaptive, std::uint32_t keep_threshold, std::int32_t keep_width,
            std::int32_t check_interval, std::int32_t trigger_level);

  // Hash search over the given arrays (the table's own, or a prune's new
  // ones): the slot holding (prefix, byte), or the empty slot where it goes.
  std::int32_t probe(std::int32_t prefix, std::uint8_t byte, const std::int32_t* prefixes,
                     const std::int32_t* codes, const std::uint8_t* bytes) const {
    std::int32_t index = (static_cast<std::int32_t>(byte) << hash_shift) ^ prefix;
    const std::int32_t step = index == 0 ? 1 : slot_count - index;
    for (;;) {
      if (codes[index] < 0) return index;
      if (prefixes[index] == prefix && bytes[index] == byte) return index;
      index -= step;
      if (index < 0) index += slot_count;
    }
  }

  // Width rule: the bits `value` needs, kept within 9..max_width; a value that
  // needs more than max_width bits leaves the width unchanged.
  void fit_width(std::uint64_t value) { width = fitted_width(value); }

  // The width fit_width(value) would set, leaving the table as it is.
  int fitted_width(std::uint64_t value) const {
    int n = 0;
    while (n < 64 && (value >> n) != 0) ++n;
    int w = n <= max_width ? n : width;
    return w < 9 ? 9 : w;
  }

  // 2^bits - 1: the end code of a width, never a table code.
  static std::uint32_t all_ones(int bits) { return (1u << bits) - 1u; }
};

// slot_count for a maximum width: a prime above the number of codes.
std::int32_t slot_count_for(int max_width);

}  // namespace alzw
