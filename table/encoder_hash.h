#pragma once

#include <cstdint>

#include "table/string_table.h"
#include "table/zeroed_array.h"

namespace alzw {

// The encoder's own open-address hash from (prefix, byte) to code, larger
// than the code range so that a lookup stays short even in a full 16-bit
// table. One word a slot: the pair's prefix in the upper half and its code in
// the lower one (0 = empty); the pair's byte is entry_byte[code]. A power of
// two at most half full, probed one slot at a time.
struct EncoderHash {
  ZeroedArray<std::uint32_t> slots;
  std::uint32_t mask = 0;
  int bits = 0;

  // Four times the code range up to 12 bits (fewer collisions, and still
  // cache-sized), twice beyond. False when out of memory.
  bool setup(int max_width) {
    bits = max_width <= 12 ? max_width + 2 : max_width + 1;
    mask = (1u << bits) - 1u;
    return slots.allocate(std::size_t{1} << bits);
  }

  // The one hash of a pair; the encoder's loop inlines it with `shift` =
  // 32 - bits on a local.
  static std::uint32_t home_slot(std::uint32_t prefix, std::uint8_t byte, int shift) {
    return ((prefix << 8 | byte) * 0x9E3779B1u) >> shift;
  }

  // The slot holding the pair, or the empty slot where it goes.
  std::uint32_t find_slot(const StringTable& table, std::uint32_t prefix, std::uint8_t byte) const {
    std::uint32_t slot = home_slot(prefix, byte, 32 - bits);
    for (;;) {
      const std::uint32_t word = slots[slot];
      if (word == 0 || ((word >> 16) == prefix && table.entry_byte[word & 0xFFFFu] == byte)) {
        return slot;
      }
      slot = (slot + 1) & mask;
    }
  }

  // The code of the string `prefix` + `byte`, or -1.
  std::int32_t find_code(const StringTable& table, std::uint32_t prefix, std::uint8_t byte) const {
    const std::uint32_t word = slots[find_slot(table, prefix, byte)];
    return word == 0 ? -1 : static_cast<std::int32_t>(word & 0xFFFFu);
  }

  // Refills the slots from the table's entries (after a prune).
  void rebuild(const StringTable& table) {
    slots.clear();
    for (std::uint32_t code = 256; code < table.state.next_free; ++code) {
      if (table.entry_prefix[code] < 0) continue;
      const auto prefix = static_cast<std::uint32_t>(table.entry_prefix[code]);
      slots[find_slot(table, prefix, table.entry_byte[code])] = prefix << 16 | code;
    }
  }
};

}  // namespace alzw
