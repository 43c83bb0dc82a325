#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec/string_table.h"
#include "codec/zeroed_array.h"

namespace alzw {

// Which prefixes have direct cells in the encoder's index.
enum class DirectCells { none, single_bytes };

// How a hash slot's word holds a pair. Up to 16-bit codes: the prefix in the
// upper half and the code in the lower one, the byte confirmed in entry_byte.
// Wider codes leave no room for the prefix: the byte in the top 8 bits and
// the code below, the prefix confirmed in entry_prefix. Either way 0 is
// empty, as no table code is 0.
struct NarrowSlots {
  static constexpr std::uint32_t kCodeMask = 0xFFFFu;
  static std::uint32_t word(std::uint32_t prefix, std::uint8_t, std::uint32_t code) {
    return prefix << 16 | code;
  }
  static bool holds(std::uint32_t word, std::uint32_t prefix, std::uint8_t byte,
                    const std::uint8_t* bytes, const std::int32_t*) {
    return (word >> 16) == prefix && bytes[word & kCodeMask] == byte;
  }
};

struct WideSlots {
  static constexpr std::uint32_t kCodeMask = 0xFFFFFFu;
  static std::uint32_t word(std::uint32_t, std::uint8_t byte, std::uint32_t code) {
    return std::uint32_t{byte} << 24 | code;
  }
  static bool holds(std::uint32_t word, std::uint32_t prefix, std::uint8_t byte,
                    const std::uint8_t*, const std::int32_t* prefixes) {
    return (word >> 24) == byte && static_cast<std::uint32_t>(prefixes[word & kCodeMask]) == prefix;
  }
};

// For each code, the child entered or found last, as byte << 24 | code (0:
// none). Most steps of a string take the child taken before, so they are
// answered here without the hash: the read is at the prefix's own place,
// known without hashing, and as codes are numbered in order of use, the
// codes in use lie close together where the hash scatters them.
struct LatestChild {
  static std::uint32_t of(std::uint8_t byte, std::uint32_t code) {
    return std::uint32_t{byte} << 24 | code;
  }
  // Whether `word` is a child by `byte` (an empty word never is).
  static bool holds(std::uint32_t word, std::uint8_t byte) {
    return word - (std::uint32_t{byte} << 24) - 1u < 0xFFFFFFu;
  }
};

struct EncoderHash {
  ZeroedArray<std::uint16_t> direct;
  ZeroedArray<std::uint32_t> slots;
  ZeroedArray<std::uint32_t> latest;  // LatestChild words, by code
  std::uint32_t direct_limit = 0;
  std::uint32_t mask = 0;
  int bits = 0;
  bool wide = false;  // WideSlots

  // The hash is four times the code range up to 12 bits, twice beyond: the
  // range of the codes the table has slots for, which a table sized to its
  // input holds below 2^max_width. A lookup's answer is the pair's entry or
  // none whatever the size, so the size changes speed alone, never a code.
  // False when out of memory.
  // An index of the same shape, emptied by empty_of, is kept. Without
  // `latest_children` (a coder that never reads them) `latest` stays empty.
  bool setup(int max_width, std::int32_t slot_count, DirectCells cells,
             bool latest_children = true) {
    wide = max_width > 16;
    direct_limit = cells == DirectCells::none || wide ? 0 : 256;
    const int range = std::clamp(
        static_cast<int>(std::bit_width(static_cast<std::uint32_t>(slot_count - 1))), 9, max_width);
    bits = range <= 12 ? range + 2 : range + 1;
    mask = (1u << bits) - 1u;
    return direct.keep_or_allocate(direct_limit == 0 ? 0 : spare_cell() + std::size_t{1}) &&
           slots.keep_or_allocate(spare_slot() + std::size_t{1}, true) &&
           latest.keep_or_allocate(latest_children ? latest_size(max_width, slot_count) : 0, true);
  }

  // Before the table grows to `slot_count` (StringTable::grow_to): a larger
  // index holding every entry. False, and the index as it was, when out of
  // memory.
  bool grow(const StringTable& table, std::int32_t slot_count) {
    EncoderHash wider;
    wider.direct = std::move(direct);
    const DirectCells cells = direct_limit != 0 ? DirectCells::single_bytes : DirectCells::none;
    const bool latest_children = latest.size() != 0;
    if (!wider.setup(table.max_width, slot_count, cells, latest_children)) {
      direct = std::move(wider.direct);
      return false;
    }
    // Direct cells are rewritten with the values they hold, the latest
    // children as the entries name them.
    wider.rebuild(table);
    *this = std::move(wider);
    return true;
  }

  // Past the direct cells and past the hash, one element each that no
  // lookup reads, for rebuild to write what has no place on that side.
  std::uint32_t spare_cell() const { return direct_limit << 8; }
  std::uint32_t spare_slot() const { return mask + 1; }

  // Prefixes are codes below the table's slots and below 2^max_width.
  static std::size_t latest_size(int max_width, std::int32_t slot_count) {
    return std::min(static_cast<std::size_t>(slot_count), std::size_t{1} << max_width);
  }

  // Empties the index of the table's entries, before a restart clears the
  // table: one cell or slot an entry when they are few, so that a short
  // coding costs a short clear. A slot is found by its word, passing over
  // slots already emptied.
  void empty_of(const StringTable& table) {
    const std::uint32_t end = table.state.next_free;
    forget_latest(end);
    if (end <= 256) return;
    const bool whole = (end - 256) * 4 > slots.size();
    for (std::uint32_t code = 256; code < end && (direct_limit != 0 || !whole); ++code) {
      const std::int32_t prefix = table.entry_prefix[code];
      if (prefix < 0) continue;
      const auto p = static_cast<std::uint32_t>(prefix);
      if (p < direct_limit) {
        direct[p << 8 | table.entry_byte[code]] = 0;
      } else if (!whole) {
        const std::uint8_t byte = table.entry_byte[code];
        const std::uint32_t word =
            wide ? WideSlots::word(p, byte, code) : NarrowSlots::word(p, byte, code);
        std::uint32_t slot = home_slot(p, byte, 32 - bits);
        while (slots[slot] != word) slot = (slot + 1) & mask;
        slots[slot] = 0;
      }
    }
    if (whole) slots.clear();
  }

  // The one hash of a pair; the encoder's loop inlines it with `shift` =
  // 32 - bits on a local.
  static std::uint32_t home_slot(std::uint32_t prefix, std::uint8_t byte, int shift) {
    return ((prefix << 8 | byte) * 0x9E3779B1u) >> shift;
  }

  // The hash slot holding the pair, or the empty slot where it goes.
  template <typename Slots>
  std::uint32_t find_slot_in(const StringTable& table, std::uint32_t prefix,
                             std::uint8_t byte) const {
    std::uint32_t slot = home_slot(prefix, byte, 32 - bits);
    for (;;) {
      const std::uint32_t word = slots[slot];
      if (word == 0 ||
          Slots::holds(word, prefix, byte, table.entry_byte.data(), table.entry_prefix.data())) {
        return slot;
      }
      slot = (slot + 1) & mask;
    }
  }
  std::uint32_t find_slot(const StringTable& table, std::uint32_t prefix, std::uint8_t byte) const {
    return wide ? find_slot_in<WideSlots>(table, prefix, byte)
                : find_slot_in<NarrowSlots>(table, prefix, byte);
  }
  std::uint32_t code_mask() const { return wide ? WideSlots::kCodeMask : NarrowSlots::kCodeMask; }

  // The code of the string `prefix` + `byte`, or -1.
  std::int32_t find_code(const StringTable& table, std::uint32_t prefix, std::uint8_t byte) const {
    if (prefix < direct_limit) {
      const std::uint16_t cell = direct[prefix << 8 | byte];
      return cell == 0 ? -1 : cell;
    }
    const std::uint32_t word = slots[find_slot(table, prefix, byte)];
    return word == 0 ? -1 : static_cast<std::int32_t>(word & code_mask());
  }

  // Only codes below the table's next free one have children.
  void forget_latest(std::uint32_t end) {
    std::fill(latest.data(), latest.data() + std::min<std::size_t>(end, latest.size()), 0u);
  }

  // Enters table code `code` = `prefix` + `byte`, not in the index yet; for
  // the lookahead coder alone, which has no latest children.
  void insert(const StringTable& table, std::uint32_t prefix, std::uint8_t byte,
              std::uint32_t code) {
    if (prefix < direct_limit) {
      direct[prefix << 8 | byte] = static_cast<std::uint16_t>(code);
    } else {
      slots[find_slot(table, prefix, byte)] =
          wide ? WideSlots::word(prefix, byte, code) : NarrowSlots::word(prefix, byte, code);
    }
  }

  // Empties what the table's entries set, before a prune renumbers them:
  // the direct cells and the hash whole. One by one, the test of which of
  // the two holds an entry mispredicts half the time.
  void forget(const StringTable& table) {
    forget_latest(table.state.next_free);
    direct.clear();
    slots.clear();
  }

  // Enters every entry of the table into an index that holds none of them
  // (fresh, or emptied by forget before the renumbering). The entries are
  // distinct, so each takes the first empty slot from its home unconfirmed;
  // and as the homes are known ahead, the slots a few entries on are
  // fetched early where the hash outgrows the core's caches (from 16 bits;
  // at 12 bits the fetches cost more than they save).
  void rebuild(const StringTable& table) {
    const std::int32_t* const prefixes = table.entry_prefix.data();
    const std::uint8_t* const bytes = table.entry_byte.data();
    const std::uint32_t end = table.state.next_free;
    const int shift = 32 - bits;
    constexpr std::uint32_t kAhead = 16;
    const bool ahead = bits >= 17;
    for (std::uint32_t code = 256; code < end; ++code) {
      const std::uint32_t later = code + kAhead;
      if (ahead && later < end && prefixes[later] >= 0) {
        const auto p = static_cast<std::uint32_t>(prefixes[later]);
        fetch_early(p < direct_limit ? static_cast<const void*>(&direct[p << 8 | bytes[later]])
                                     : &slots[home_slot(p, bytes[later], shift)]);
      }
      const std::int32_t prefix = prefixes[code];
      if (prefix < 0) continue;
      const auto p = static_cast<std::uint32_t>(prefix);
      const std::uint8_t byte = bytes[code];
      if (latest.size() != 0) latest[p] = LatestChild::of(byte, code);
      if (direct_limit == 0) {
        std::uint32_t slot = home_slot(p, byte, shift);
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = wide ? WideSlots::word(p, byte, code) : NarrowSlots::word(p, byte, code);
        continue;
      }
      // Whether an entry goes to a direct cell or to the hash is a coin toss
      // after a prune, so it takes no branch: each entry writes a cell and a
      // slot, the spare one of the side it does not go to (the spare slot
      // stays empty, which ends the probe at once).
      const std::uint32_t to_hash = 0u - static_cast<std::uint32_t>(p >= direct_limit);
      direct[((p << 8 | byte) & ~to_hash) | (spare_cell() & to_hash)] =
          static_cast<std::uint16_t>(code);
      std::uint32_t slot = (home_slot(p, byte, shift) & to_hash) | (spare_slot() & ~to_hash);
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = NarrowSlots::word(p, byte, code) & to_hash;
    }
  }

  static void fetch_early(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at, 1);
#else
    (void)at;
#endif
  }
};

}  // namespace alzw
