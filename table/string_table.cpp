/*
 * Sizes, allocates and resets the LZW dictionary and rebuilds its encoder hash. The constructor
 * only derives sizes from the maximum width, so setup has to succeed before any array is indexed.
 * After a prune has renumbered the entries, the hash is derived again from entry_prefix and
 * entry_byte, which hold the real content.
 */
#include "table/string_table.h"

#include <cstdio>
#include <new>

#include "stream/console.h"

namespace alzw {

std::int32_t slot_count_for(int max_width) {
  switch (max_width) {
    case 13:
      return 9029;
    case 14:
      return 18041;
    case 15:
      return 32771;
    case 16:
      return 65537;
    // Widths 9 to 12 share one size, which still exceeds the 4096 codes of 12 bits.
    default:
      return 5021;
  }
}

StringTable::StringTable(int max_width_bits)
    : max_width(max_width_bits),
      slot_count(slot_count_for(max_width_bits)),
      last_code((1u << max_width_bits) - 2u) {}

namespace {

// Resizes without throwing: an allocation failure becomes a false result.
template <typename T>
bool allocate(std::vector<T>& array, std::size_t size, T value) {
  try {
    array.assign(size, value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int StringTable::setup(int adaptive_mode, std::uint32_t threshold, std::int32_t keep_bits,
                       std::int32_t interval, std::int32_t trigger) {
  table_full = 0;
  width = 9;
  keep_threshold = threshold;
  if (keep_bits == 0) {
    keep_width = max_width;
  } else if (keep_bits < width - 1) {
    // Width is 9 here, so values below 8, negative ones included, become 9, while 8 itself is kept
    // and gives a limit of 256.
    keep_width = 9;
  } else {
    keep_width = keep_bits;
  }
  // 2^keep_width in 64 bits; from 40 up it is beyond any code number anyway.
  keep_limit = keep_width >= 40 ? UINT64_MAX : (std::uint64_t{1} << keep_width);
  adaptive = adaptive_mode;
  check_interval = interval;
  trigger_level = trigger;
  next_free = 256;

  // Four times the code range up to 12 bits (fewer collisions, and still
  // cache-sized), twice beyond: a power of two at most half full.
  hash_bits = max_width <= 12 ? max_width + 2 : max_width + 1;
  hash_mask = (1u << hash_bits) - 1u;

  const auto n = static_cast<std::size_t>(slot_count);
  // The chain stops at the first failure, leaving later arrays unallocated. The bit array rounds
  // up to whole words: 5021 codes take 79.
  const bool ok = allocate(entry_prefix, n, -1) && allocate(entry_byte, n, std::uint8_t{0}) &&
                  allocate(use_count, n, 0u) && hash_slots.allocate(std::size_t{1} << hash_bits) &&
                  entry_span.allocate(n) && carry_map.allocate(n) && carry_stack.allocate(n) &&
                  carry_order.allocate(n) && carry_bits.allocate((n + 63) / 64) &&
                  counted.allocate(n);
  if (!ok) {
    std::fprintf(console(), "Fatal error allocating table space!\n");
    return 1;
  }
  for (std::size_t code = 0; code < 256; ++code) entry_span[code].length = 1;
  counted_size = 0;
  counted_complete = false;
  return 0;
}

void StringTable::rebuild_hash() {
  hash_slots.clear();
  for (std::uint32_t code = 256; code < next_free; ++code) {
    // Skipped all-ones numbers such as 511 leave gaps with prefix -1, which must not reach the
    // unsigned cast.
    if (entry_prefix[code] < 0) continue;
    const auto prefix = static_cast<std::uint32_t>(entry_prefix[code]);
    // Probing compares bytes through entry_byte, so the entries must already carry their new
    // numbers.
    set_slot(find_slot(prefix, entry_byte[code]), prefix, code);
  }
}

}  // namespace alzw
