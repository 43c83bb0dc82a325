#include "codec/prune.h"

#include <algorithm>
#include <bit>

namespace alzw {

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFFu;  // a new number skipped as all ones

// While a prune numbers, a carried code's entry_prefix holds its new number,
// complemented: negative, and never -1 as new numbers start at 256. So the
// walk up a chain learns from one load whether a code is carried and its
// number; renumber then rewrites every entry the marks were left in.
constexpr std::int32_t carried_mark(std::uint32_t new_code) {
  return ~static_cast<std::int32_t>(new_code);
}
constexpr std::uint32_t marked_number(std::int32_t mark) {
  return static_cast<std::uint32_t>(~mark);
}

// Hands out the new numbers of one prune: from 256 up, skipping the all-ones
// values, with the width following the numbering. It records which old code
// got each number in carry_order, as the new entry packed (prefix << 8 |
// byte) while the old entries can still be read, and works on locals, leaving
// the width in the table when it is done. kSpots: the decoder's, which
// carries each string's position too. It waits in the spot of the new
// number, in place of the length: no length is read while the prune numbers,
// as each follows from its prefix's once the entries are in place.
template <bool kSpots>
struct Numbering {
  StringTable& table;
  std::uint32_t* const order;
  std::uint32_t* const stack;
  const std::size_t stack_size;
  std::int32_t* const prefixes;
  const std::uint8_t* const bytes;
  StringSpot* const spots;
  std::uint32_t next_new = 256;

  Numbering(StringTable& t, PruneSpace& space, StringSpot* s)
      : table(t),
        order(space.carry_order.data()),
        stack(space.carry_stack.data()),
        stack_size(space.carry_stack.size()),
        prefixes(t.entry_prefix.data()),
        bytes(t.entry_byte.data()),
        spots(s) {}

  // The numbers only grow, and each step is one or two, so the width rule
  // applied at every step ends where it says for the last number alone: its
  // width, at least 9, and max_width once a number needs more.
  ~Numbering() {
    if (next_new == 256) return;
    const int n = std::bit_width(next_new);
    table.state.width = n < 9 ? 9 : n > table.max_width ? table.max_width : n;
  }

  void advance() {
    const std::uint32_t next = skip_all_ones(next_new + 1);
    if (next != next_new + 1) {
      order[next_new + 1] = kUnused;
    }
    next_new = next;
  }

  // Gives `code` and those of its prefixes that are not carried yet their new
  // numbers, the shortest prefix first and the code itself last. A loop over
  // an explicit stack, not recursion: a chain can be as long as the table.
  void carry(std::int32_t code) {
    // The single bytes' entries are -1, so one test a step stops the walk
    // at a byte or at a code carried before.
    std::size_t depth = 0;
    std::int32_t c = code;
    std::int32_t prefix;
    while ((prefix = prefixes[c]) >= 0 && depth < stack_size) {
      stack[depth++] = static_cast<std::uint32_t>(c);
      if constexpr (kSpots) {
        // Read on the way back down: their misses overlap the walk's own.
        __builtin_prefetch(bytes + c);
        __builtin_prefetch(spots + c);
      }
      c = prefix;
    }
    // The first entry's new prefix is where the walk stopped; each later
    // one's is the entry numbered just before it, on a register.
    std::uint32_t new_prefix = c <= 255 ? static_cast<std::uint32_t>(c) : marked_number(prefix);
    while (depth > 0) {
      const std::uint32_t old_code = stack[--depth];
      order[next_new] = new_prefix << 8 | bytes[old_code];
      if constexpr (kSpots) spots[next_new].length = spots[old_code].position;
      prefixes[old_code] = carried_mark(next_new);
      new_prefix = next_new;
      advance();
    }
  }
};

// No number reaches 2^max_width, so with a limit that high the scan never
// stops and clears every count it reads.
bool scan_never_stops(const StringTable& table) {
  return table.keep_limit >= (std::uint64_t{1} << table.max_width);
}

// Sets a bit in carry_bits for each root, a code in the table with a count
// above the threshold, and returns how many there are. With the list
// complete only the listed codes can be roots, so they alone are looked at;
// otherwise every code. A scan that never stops clears the counts here, in
// the pass that reads them.
std::uint32_t mark_roots(StringTable& table, PruneSpace& space) {
  const std::int32_t* const prefixes = table.entry_prefix.data();
  std::uint32_t* const counts = table.use_count.data();
  std::uint64_t* const bits = space.carry_bits.data();
  const std::uint32_t threshold = table.keep_threshold;
  const bool no_stop = scan_never_stops(table);
  std::uint32_t roots = 0;
  const auto look = [&](std::uint32_t code) {
    const bool root = prefixes[code] != -1 && counts[code] > threshold;
    bits[code / 64] |= std::uint64_t{root} << (code % 64);
    roots += root ? 1u : 0u;
    if (no_stop) counts[code] = 0;
  };
  if (table.state.counted_complete) {
    // The list is in the order codes were first used, a miss a code in a
    // large table: the codes a few places on start to load early.
    constexpr std::size_t kAhead = 16;
    const std::size_t size = table.state.counted_size;
    for (std::size_t i = 0; i < size; ++i) {
      if (i + kAhead < size) {
        const std::uint32_t later = table.counted[i + kAhead];
        __builtin_prefetch(prefixes + later);
        __builtin_prefetch(counts + later);
      }
      look(table.counted[i]);
    }
  } else {
    const auto end = static_cast<std::uint32_t>(table.slot_count);
    for (std::uint32_t code = 0; code < end; ++code) look(code);
  }
  return roots;
}

// Carries the marked roots from the highest down, as the scan visits them,
// until the numbering passes the limit. Returns the number of roots carried
// and the lowest code the scan visited, 0 when it did not stop; the bits
// taken are cleared.
template <bool kSpots>
std::uint32_t carry_roots(PruneSpace& space, std::uint64_t limit, Numbering<kSpots>& numbering,
                          std::int32_t& lowest) {
  std::uint64_t* const bits = space.carry_bits.data();
  std::uint32_t kept = 0;
  lowest = 0;
  for (std::size_t w = space.carry_bits.size(); w-- > 0 && lowest == 0;) {
    while (bits[w] != 0) {
      const int top = 63 - std::countl_zero(bits[w]);
      bits[w] &= ~(std::uint64_t{1} << top);
      const auto code = static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(top));
      numbering.carry(code);
      kept += 1;
      if (numbering.next_new > limit) {
        lowest = code;  // the scan stops at the next code down
        break;
      }
    }
  }
  return kept;
}

// Clears the counts of the codes the scan visited, those from `lowest` up,
// and the bits of the roots below a stop, and lists the counts left standing.
void settle_counts(StringTable& table, PruneSpace& space, std::int32_t lowest) {
  TableState& state = table.state;
  std::uint32_t* const counts = table.use_count.data();
  std::uint64_t* const bits = space.carry_bits.data();
  // The bits taken are clear already; those below a stop are cleared here.
  if (lowest != 0) std::fill(bits, bits + lowest / 64 + 1, 0);
  if (scan_never_stops(table)) {
    state.counted_size = 0;  // mark_roots cleared every count
  } else if (state.counted_complete) {
    std::size_t left = 0;
    for (std::size_t i = 0; i < state.counted_size; ++i) {
      const std::uint32_t code = table.counted[i];
      if (static_cast<std::int32_t>(code) >= lowest) {
        counts[code] = 0;
      } else if (counts[code] != 0) {
        table.counted[left++] = code;
      }
    }
    state.counted_size = left;
  } else {
    std::fill(counts + lowest, counts + table.slot_count, 0);
    state.counted_size = 0;
    for (std::int32_t code = 0; code < lowest; ++code) {
      if (counts[code] != 0) table.counted[state.counted_size++] = static_cast<std::uint32_t>(code);
    }
  }
  state.counted_complete = true;
}

// Writes every carried entry, packed in carry_order by the numbering, at its
// new number. With kSpots (the decoder's), each carried code keeps its
// string's spot: where it was last written (left by the numbering where the
// length goes), and its length, one more than its prefix's, whose spot is in
// place already as it was numbered first.
template <bool kSpots>
void renumber(StringTable& table, PruneSpace& space, std::uint32_t next_new, StringSpot* spots) {
  const std::uint32_t* const order = space.carry_order.data();
  std::int32_t* const prefixes = table.entry_prefix.data();
  std::uint8_t* const bytes = table.entry_byte.data();
  for (std::uint32_t k = 256; k < next_new; ++k) {
    const std::uint32_t packed = order[k];
    if (packed == kUnused) {
      prefixes[k] = -1;
      if constexpr (kSpots) spots[k] = {0, 0};  // the decoder tells a skipped code by its 0 length
      continue;
    }
    prefixes[k] = static_cast<std::int32_t>(packed >> 8);
    bytes[k] = static_cast<std::uint8_t>(packed);
    if constexpr (kSpots) spots[k] = {spots[k].length, spots[packed >> 8].length + 1};
  }
  // Above the new numbering nothing is defined any more (nor marked).
  const std::size_t old_end =
      std::min<std::size_t>(table.state.next_free, table.entry_prefix.size());
  if (next_new < old_end) std::fill(prefixes + next_new, prefixes + old_end, -1);
}

// The choice shared by both sides: marks the roots, and when there are none
// clears the counts as the scan would and lowers the threshold. Returns the
// number of roots; with any, the prune will carry at least the first.
std::uint32_t choose(StringTable& table, PruneSpace& space) {
  table.prune_attempts += 1;
  const std::uint32_t roots = mark_roots(table, space);
  if (roots == 0) {
    settle_counts(table, space, 0);
    table.keep_threshold -= 1;
  }
  return roots;
}

// Numbers the roots chosen and installs the new entries; returns the number
// of roots carried.
template <bool kSpots>
std::uint32_t number_and_install(StringTable& table, PruneSpace& space, StringSpot* spots) {
  std::uint32_t next_new = 256;
  std::int32_t lowest = 0;
  std::uint32_t kept = 0;
  {
    Numbering<kSpots> numbering(table, space, spots);
    kept = carry_roots(space, table.keep_limit, numbering, lowest);
    next_new = numbering.next_new;
  }
  settle_counts(table, space, lowest);
  table.note_used();
  renumber<kSpots>(table, space, next_new, spots);
  table.state.next_free = next_new;
  table.state.table_full = false;
  return kept;
}

}  // namespace

std::uint32_t prune_encoder_table(StringTable& table, PruneSpace& space, EncoderHash& hash) {
  if (choose(table, space) == 0) return 0;
  // The index is emptied by the old entries, before the numbering marks them.
  hash.forget(table);
  const std::uint32_t kept = number_and_install<false>(table, space, nullptr);
  hash.rebuild(table);
  return kept;
}

std::uint32_t prune_decoder_table(StringTable& table, PruneSpace& space, StringSpot* spots) {
  if (choose(table, space) == 0) return 0;
  // A carried code names the same string as before, last written at the
  // same place.
  return number_and_install<true>(table, space, spots);
}

}  // namespace alzw
