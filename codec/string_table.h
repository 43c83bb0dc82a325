#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alzw/alzw.h"
#include "codec/zeroed_array.h"
#include "stream/code_space.h"

namespace alzw {

// What the coders' loops change on every code, kept together so that a loop
// copies it into locals once and back once around each working check.
struct TableState {
  std::uint32_t next_free = 256;
  int width = 9;
  bool table_full = false;
  // The codes whose use count may be above 0, while counted_complete holds:
  // a prune then looks at them alone instead of scanning every code. Counts
  // must therefore be raised through count_use. The list starts incomplete,
  // so that the first prune scans whatever the counts hold.
  std::size_t counted_size = 0;
  bool counted_complete = false;
};

// The LZW dictionary and its use counts, shared in shape by both directions:
// entry_prefix, entry_byte and use_count are indexed by code. The encoder's
// hash (codec/encoder_hash.h), the decoder's string spots (codec/history.h) and the
// prune's work space (codec/prune.h) live beside it.
struct StringTable {
  std::vector<std::int32_t> entry_prefix;  // -1 = code not defined
  std::vector<std::uint8_t> entry_byte;
  // And a spare cell past the codes, see count_any_use; the spare alone
  // without adaptive mode, which reads no count.
  std::vector<std::uint32_t> use_count;
  ZeroedArray<std::uint32_t> counted;  // see TableState

  TableState state;

  int max_width = 12;
  std::int32_t slot_count = 5021;
  std::uint32_t last_code = 4094;
  bool adaptive = false;
  std::uint32_t keep_threshold = 0;
  std::int32_t keep_width = 12;
  std::uint64_t keep_limit = 4096;  // 2^keep_width, saturated
  std::int32_t check_interval = 10;
  std::int32_t trigger_level = 0;

  std::uint64_t prune_attempts = 0;
  // Every code this table's arrays were written at since they were last
  // cleared lies below this, so a restart clears only that much.
  std::uint32_t used_end = 256;

  // Stores the settings (max_width 9-24, checked by the caller) and
  // allocates and clears the arrays for `reach` codes (see slot_count_within), or
  // clears the used part of arrays kept from an earlier coding that hold at
  // least that many; false when out of memory. Throws nothing.
  bool setup(const Settings& settings, std::uint64_t reach = UINT64_MAX);

  // The slot_count for a coding that may reach `reach` codes: this one when
  // it holds them, else at least twice it (so that a stream far past its
  // size hint grows a few times, not at every call), at most the full table.
  std::int32_t slots_for(std::uint64_t reach) const;

  // Makes the arrays hold `n` codes (from slots_for), keeping every entry and
  // count. The arrays beside the table grow first, so that a failure here
  // leaves them merely larger. False, and nothing changed, when out of memory.
  bool grow_to(std::int32_t n);

  // Where the next clear must reach: a prune lowers next_free, so it notes
  // the old one here first.
  void note_used() { used_end = std::max(used_end, state.next_free); }

  // One more use of table code `code`. Only a prune reads the counts, and
  // without adaptive mode there is none, so they are not kept then.
  void count_use(std::uint32_t code) {
    if (adaptive) count_one_use(use_count.data(), counted.data(), state, code);
  }

  // The one update of a count and its list, for the loops that keep the
  // state on locals. A code is listed when its count leaves 0, and counts go
  // back to 0 only in a prune, which rebuilds the list: so a code is never
  // listed twice and the list (one place per code) never overflows.
  static void count_one_use(std::uint32_t* counts, std::uint32_t* counted, TableState& s,
                            std::uint32_t code) {
    if (counts[code]++ == 0) counted[s.counted_size++] = code;
  }

  // The same for a code that may be a single byte, for the loops, without a
  // branch on either test: single bytes count into the spare cell past the
  // codes (use_count[slot_count]), which no prune reads and which is never
  // listed, and the list's next place is written whether it is taken or not
  // (it is past the list's end, and the list never fills its array).
  static void count_any_use(std::uint32_t* counts, std::uint32_t* counted, TableState& s,
                            std::uint32_t code, std::uint32_t spare) {
    const bool table_code = code > 255;
    const std::uint32_t cell = table_code ? code : spare;
    const std::uint32_t before = counts[cell]++;
    counted[s.counted_size] = cell;
    s.counted_size += static_cast<std::size_t>(table_code & (before == 0));
  }

  // The width rule applied to the table's width.
  void fit_width(std::uint64_t value) { state.width = fitted_width(value, max_width, state.width); }
};

// slot_count for a maximum width: a prime above the number of codes.
std::int32_t slot_count_for(int max_width);

// The codes a coding can reach, and so the slots every array indexed by code
// needs: a prune renumbers densely from 256, so it never raises next_free.
// The slack covers the skipped all-ones numbers (one a width), the code the
// decoder's lag lets it name before its entry is complete, and the codes
// read from the padding past the end.
inline constexpr std::uint64_t kReachSlack = 64;
inline std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
// An encoder taking `plain_bytes` more bytes with `next_free` where it is:
// each byte defines at most one entry.
inline std::uint64_t encoder_reach(std::uint64_t next_free, std::uint64_t plain_bytes) {
  return saturated_sum(next_free + kReachSlack, plain_bytes);
}
// A decoder reading `packed_bytes` more bytes: every code is at least 9 bits,
// and each defines at most one entry; the reader may hold 64 bits taken
// earlier.
inline std::uint64_t decoder_reach(std::uint64_t next_free, std::uint64_t packed_bytes) {
  const std::uint64_t codes =
      packed_bytes > UINT64_MAX / 16 ? UINT64_MAX : (packed_bytes * 8 + 64) / 9;
  return saturated_sum(next_free + kReachSlack, codes);
}
// slot_count for `reach` codes at `max_width`: never more than the full table.
// Every array indexed by code holds at least 2^width for any width the
// coding reaches.
std::int32_t slot_count_within(int max_width, std::uint64_t reach);

// Resizes without throwing: an allocation failure becomes a false result.
template <typename T>
bool allocate(std::vector<T>& array, std::size_t size, T value) {
  try {
    array.assign(size, value);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace alzw
