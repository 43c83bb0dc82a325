#include "codec/prune.h"

#include <algorithm>
#include <bit>

namespace alzw {

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFFu;  // a new number skipped as all ones

// Hands out the new numbers of one prune: from 256 up, skipping the all-ones
// values, with the width following the numbering. It records which old code
// got each number in carry_order, as the new entry packed (prefix << 8 |
// byte) while the old entries can still be read, and works on locals, leaving the width in
// the table when it is done.
struct Numbering {
  StringTable& table;
  std::uint32_t* const carry_map;
  const std::uint32_t tag;
  const std::uint32_t code_mask;
  std::uint32_t* const order;
  std::uint32_t* const stack;
  const std::size_t stack_size;
  const std::int32_t* const prefixes;
  const std::uint8_t* const bytes;
  const StringSpot* const spots;
  std::uint32_t* const moved;
  std::uint32_t next_new = 256;

  Numbering(StringTable& t, PruneSpace& space, const StringSpot* s)
      : table(t),
        carry_map(space.carry_map.data()),
        tag(space.carry_tag),
        code_mask(space.code_mask()),
        order(space.carry_order.data()),
        stack(space.carry_stack.data()),
        stack_size(space.carry_stack.size()),
        prefixes(t.entry_prefix.data()),
        bytes(t.entry_byte.data()),
        spots(s),
        moved(space.carry_moved.data()) {}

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
      if (spots != nullptr) moved[next_new + 1] = 0;
    }
    next_new = next;
  }

  // Gives `code` and those of its prefixes that are not carried yet their new
  // numbers, the shortest prefix first and the code itself last. A loop over
  // an explicit stack, not recursion: a chain can be as long as the table.
  void carry(std::int32_t code) {
    std::size_t depth = 0;
    std::int32_t c = code;
    while (c > 255 && carry_map[c] < tag && depth < stack_size) {
      stack[depth++] = static_cast<std::uint32_t>(c);
      c = prefixes[c];
    }
    // The first entry's new prefix is where the walk stopped, a byte or a
    // code carried before; each later one's is the entry numbered just
    // before it, on a register rather than read back from the map.
    std::uint32_t new_prefix = c <= 255 ? static_cast<std::uint32_t>(c) : carry_map[c] & code_mask;
    while (depth > 0) {
      const std::uint32_t old_code = stack[--depth];
      carry_map[old_code] = tag | next_new;
      order[next_new] = new_prefix << 8 | bytes[old_code];
      if (spots != nullptr) moved[next_new] = spots[old_code].position;
      new_prefix = next_new;
      advance();
    }
  }
};

// A prune that can keep nothing: no code that is in the table has a count
// above the threshold. The scan would then visit every code without carrying
// one, so all it does is clear the counts, and the list names every count that
// is not 0 already.
bool keeps_nothing(const StringTable& table) {
  if (!table.state.counted_complete) return false;
  for (std::size_t i = 0; i < table.state.counted_size; ++i) {
    const std::uint32_t code = table.counted[i];
    if (table.entry_prefix[code] != -1 && table.use_count[code] > table.keep_threshold) {
      return false;
    }
  }
  return true;
}

// The scan over every code, from the highest down. Returns the lowest code it
// visited, and lists the counts it left standing (those below it).
std::int32_t scan_all(StringTable& table, Numbering& numbering, std::uint32_t& kept) {
  const std::int32_t* const prefixes = table.entry_prefix.data();
  std::uint32_t* const counts = table.use_count.data();
  const std::uint32_t threshold = table.keep_threshold;
  const std::uint64_t limit = table.keep_limit;
  std::int32_t code = table.slot_count - 1;
  for (; code >= 0; --code) {
    if (numbering.next_new > limit) break;
    if (prefixes[code] != -1 && counts[code] > threshold) {
      numbering.carry(code);
      kept += 1;
    }
    counts[code] = 0;
  }
  const std::int32_t lowest = code + 1;
  TableState& state = table.state;
  state.counted_size = 0;
  state.counted_complete = true;
  for (code = 0; code < lowest; ++code) {
    if (counts[code] != 0) table.counted[state.counted_size++] = static_cast<std::uint32_t>(code);
  }
  return lowest;
}

// The same scan when the list names every count above 0: only the listed
// codes can be carried, so it visits them alone, in the same order, through a
// bitmap, and clears just the listed counts that the full scan would clear.
void scan_listed(StringTable& table, PruneSpace& space, Numbering& numbering, std::uint32_t& kept) {
  const std::int32_t* const prefixes = table.entry_prefix.data();
  std::uint32_t* const counts = table.use_count.data();
  std::uint64_t* const bits = space.carry_bits.data();
  const std::uint32_t threshold = table.keep_threshold;
  const std::uint64_t limit = table.keep_limit;
  std::size_t& counted_size = table.state.counted_size;
  // No number reaches 2^max_width, so with a limit that high the scan never
  // stops and clears every listed count: in the pass that reads them.
  const bool no_stop = limit >= (std::uint64_t{1} << table.max_width);
  if (no_stop) {
    for (std::size_t i = 0; i < counted_size; ++i) {
      const std::uint32_t code = table.counted[i];
      if (prefixes[code] != -1 && counts[code] > threshold) bits[code / 64] |= 1ull << (code % 64);
      counts[code] = 0;
    }
  } else {
    for (std::size_t i = 0; i < counted_size; ++i) {
      const std::uint32_t code = table.counted[i];
      if (prefixes[code] != -1 && counts[code] > threshold) bits[code / 64] |= 1ull << (code % 64);
    }
  }
  std::int32_t lowest = 0;  // the lowest code the full scan would visit
  for (std::size_t w = space.carry_bits.size(); w-- > 0 && lowest == 0;) {
    while (bits[w] != 0) {
      const int top = 63 - std::countl_zero(bits[w]);
      bits[w] &= ~(1ull << top);
      const auto code = static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(top));
      numbering.carry(code);
      kept += 1;
      if (numbering.next_new > limit) {
        lowest = code;  // the full scan stops at the next code down
        break;
      }
    }
  }
  if (no_stop) {
    counted_size = 0;
    return;
  }
  // The bits taken are clear already; those below a stop are cleared here.
  if (lowest != 0) std::fill(bits, bits + lowest / 64 + 1, 0);
  std::size_t left = 0;
  for (std::size_t i = 0; i < counted_size; ++i) {
    const std::uint32_t code = table.counted[i];
    if (static_cast<std::int32_t>(code) >= lowest) {
      counts[code] = 0;
    } else if (counts[code] != 0) {
      table.counted[left++] = code;
    }
  }
  counted_size = left;
}

// Writes every carried entry, packed in carry_order by the numbering, at its
// new number. With `spots` (the decoder's), each carried code keeps where its
// string was last written, and its length follows from its prefix's: a
// carried code's prefix is carried before it, so it has the lower number and
// is set first.
void renumber(StringTable& table, PruneSpace& space, std::uint32_t next_new, StringSpot* spots) {
  const std::uint32_t* const order = space.carry_order.data();
  const std::uint32_t* const moved = space.carry_moved.data();
  std::int32_t* const prefixes = table.entry_prefix.data();
  std::uint8_t* const bytes = table.entry_byte.data();
  for (std::uint32_t k = 256; k < next_new; ++k) {
    const std::uint32_t packed = order[k];
    if (spots != nullptr) spots[k].position = moved[k];
    if (packed == kUnused) {
      prefixes[k] = -1;
      continue;
    }
    const auto prefix = static_cast<std::int32_t>(packed >> 8);
    prefixes[k] = prefix;
    bytes[k] = static_cast<std::uint8_t>(packed);
    if (spots != nullptr) spots[k].length = spots[prefix].length + 1;
  }
  // Above the new numbering nothing is defined any more.
  const std::size_t old_end =
      std::min<std::size_t>(table.state.next_free, table.entry_prefix.size());
  if (next_new < old_end) std::fill(prefixes + next_new, prefixes + old_end, -1);
}

// The scan shared by both sides: chooses the codes to keep and gives them
// their new numbers. Returns the number of roots kept; with none, the table
// is as before but for the counts and the threshold.
std::uint32_t choose_and_number(StringTable& table, PruneSpace& space, std::uint32_t& next_new,
                                const StringSpot* spots) {
  table.prune_attempts += 1;
  TableState& state = table.state;
  if (keeps_nothing(table)) {
    for (std::size_t i = 0; i < state.counted_size; ++i) table.use_count[table.counted[i]] = 0;
    state.counted_size = 0;
    table.keep_threshold -= 1;
    return 0;
  }

  space.next_tag();
  std::uint32_t kept = 0;
  {
    Numbering numbering(table, space, spots);
    if (state.counted_complete) {
      scan_listed(table, space, numbering, kept);
    } else {
      scan_all(table, numbering, kept);
    }
    next_new = numbering.next_new;
  }
  if (kept == 0) table.keep_threshold -= 1;
  return kept;
}

void install(StringTable& table, PruneSpace& space, std::uint32_t next_new, StringSpot* spots) {
  table.note_used();
  renumber(table, space, next_new, spots);
  table.state.next_free = next_new;
  table.state.table_full = false;
}

}  // namespace

std::uint32_t prune_encoder_table(StringTable& table, PruneSpace& space, EncoderHash& hash) {
  std::uint32_t next_new = 256;
  const std::uint32_t kept = choose_and_number(table, space, next_new, nullptr);
  if (kept == 0) return 0;
  hash.forget(table);
  install(table, space, next_new, nullptr);
  hash.rebuild(table);
  return kept;
}

std::uint32_t prune_decoder_table(StringTable& table, PruneSpace& space, StringSpot* spots) {
  std::uint32_t next_new = 256;
  const std::uint32_t kept = choose_and_number(table, space, next_new, spots);
  if (kept == 0) return 0;
  // A carried code names the same string as before, last written at the
  // same place.
  install(table, space, next_new, spots);
  return kept;
}

}  // namespace alzw
