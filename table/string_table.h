#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "table/zeroed_array.h"

namespace alzw {

// The LZW dictionary, shared in shape by both directions.
//
// entry_prefix, entry_byte and use_count are indexed by code on both sides.
// The encoder finds a (prefix, byte) pair through hash_slots, an open-address
// hash of its own, larger than the code range so that a lookup stays short
// even in a full 16-bit table; the decoder keeps each code's string length
// and where it last wrote it.
//
// Codes 0-255 are the single bytes and never stored. Table codes run from 256
// to last_code = 2^max_width - 2 and never take an all-ones value of any
// width: the all-ones value of the current width is the end code.
struct StringTable {
  std::vector<std::int32_t> entry_prefix;  // -1 = code not defined
  std::vector<std::uint8_t> entry_byte;
  std::vector<std::uint32_t> use_count;

  // Encoder: one word a slot, the pair's prefix in the upper half and its
  // code in the lower one (0 = empty); the pair's byte is entry_byte[code].
  // A power of two at most half full, probed one slot at a time.
  ZeroedArray<std::uint32_t> hash_slots;
  std::uint32_t hash_mask = 0;
  int hash_bits = 0;

  // Decoder: the length of each code's string (1 for the single bytes), so
  // that a string is written front to back straight into the output, and
  // where it was last written there, so that it can be copied from there
  // instead of spelled while it is still in the buffer (0 = nowhere; the
  // decoder gives the values their meaning). Side by side: read together.
  struct Span {
    std::uint32_t position;
    std::uint32_t length;
  };
  ZeroedArray<Span> entry_span;

  // Work space of a prune, allocated by setup, so that a prune allocates
  // nothing and cannot fail halfway.
  ZeroedArray<std::int32_t> carry_map;
  ZeroedArray<std::uint32_t> carry_stack;
  ZeroedArray<std::uint32_t> carry_order;  // the old code of each new number
  ZeroedArray<std::uint64_t> carry_bits;   // a bit a code: the codes to carry

  // The codes whose use count may be above 0, while counted_complete holds:
  // a prune then looks at them alone instead of scanning every code. Counts
  // must therefore be raised through count_use, or its same steps (the
  // coders' loops do them on locals). setup leaves the list
  // incomplete, so that the first prune scans whatever the counts hold.
  ZeroedArray<std::uint32_t> counted;
  std::size_t counted_size = 0;
  bool counted_complete = false;

  int width = 9;
  int max_width = 12;
  std::int32_t slot_count = 5021;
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

  std::uint32_t home_slot(std::uint32_t prefix, std::uint8_t byte) const {
    return ((prefix << 8 | byte) * 0x9E3779B1u) >> (32 - hash_bits);
  }

  // The slot holding the pair, or the empty slot where it goes.
  std::uint32_t find_slot(std::uint32_t prefix, std::uint8_t byte) const {
    std::uint32_t slot = home_slot(prefix, byte);
    for (;;) {
      const std::uint32_t word = hash_slots[slot];
      if (word == 0 || ((word >> 16) == prefix && entry_byte[word & 0xFFFFu] == byte)) return slot;
      slot = (slot + 1) & hash_mask;
    }
  }

  void set_slot(std::uint32_t slot, std::uint32_t prefix, std::uint32_t code) {
    hash_slots[slot] = prefix << 16 | code;
  }

  // The code of the string `prefix` + `byte` on the encoder side, or -1.
  std::int32_t find_code(std::uint32_t prefix, std::uint8_t byte) const {
    const std::uint32_t word = hash_slots[find_slot(prefix, byte)];
    return word == 0 ? -1 : static_cast<std::int32_t>(word & 0xFFFFu);
  }

  // Refills hash_slots from entry_prefix and entry_byte (after a prune).
  void rebuild_hash();

  // One more use of table code `code`. Only a prune reads the counts, and
  // without adaptive mode there is none, so they are not kept then.
  void count_use(std::uint32_t code) {
    if (adaptive != 1) return;
    if (use_count[code]++ != 0) return;
    if (counted_size < counted.size()) {
      counted[counted_size++] = code;
    } else {
      counted_complete = false;
    }
  }

  // Width rule: the bits `value` needs, kept within 9..max_width; a value that
  // needs more than max_width bits leaves the width unchanged.
  void fit_width(std::uint64_t value) { width = fitted_width(value); }

  // The width fit_width(value) would set, leaving the table as it is.
  int fitted_width(std::uint64_t value) const {
    const int n = std::bit_width(value);
    const int w = n <= max_width ? n : width;
    return w < 9 ? 9 : w;
  }

  // 2^bits - 1: the end code of a width, never a table code.
  static std::uint32_t all_ones(int bits) { return (1u << bits) - 1u; }
};

// slot_count for a maximum width: a prime above the number of codes.
std::int32_t slot_count_for(int max_width);

}  // namespace alzw
