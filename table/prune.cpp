#include "table/prune.h"

#include <algorithm>

namespace alzw {

namespace {

// Hands out the new numbers of one prune: from 256 up, skipping the all-ones
// value of the width in force, with the width following the numbering. It
// works on locals and leaves the width in the table when it is done.
struct Numbering {
  StringTable& table;
  std::int32_t* const carry_map;
  std::uint32_t* const stack;
  const std::size_t stack_size;
  const std::int32_t* const prefixes;
  std::uint32_t next_new = 256;
  int width;

  explicit Numbering(StringTable& t)
      : table(t),
        carry_map(t.carry_map.data()),
        stack(t.carry_stack.data()),
        stack_size(t.carry_stack.size()),
        prefixes(t.entry_prefix.data()),
        width(t.width) {}

  ~Numbering() { table.width = width; }

  void advance() {
    next_new += 1;
    if (next_new == StringTable::all_ones(width)) next_new += 1;
    const int n = std::bit_width(next_new);
    if (n <= table.max_width) width = n < 9 ? 9 : n;
  }

  // Gives `code` and those of its prefixes that are not carried yet their new
  // numbers, the shortest prefix first and the code itself last. A loop over
  // an explicit stack, not recursion: a chain can be as long as the table.
  void carry(std::int32_t code) {
    std::size_t depth = 0;
    std::int32_t c = code;
    while (c > 255 && carry_map[c] == -1 && depth < stack_size) {
      stack[depth++] = static_cast<std::uint32_t>(c);
      c = prefixes[c];
    }
    while (depth > 0) {
      carry_map[stack[--depth]] = static_cast<std::int32_t>(next_new);
      advance();
    }
  }
};

// A prune that can keep nothing: no code that is in the table has a count
// above the threshold. The scan would then visit every code without carrying
// one, so all it does is clear the counts, and the list names every count that
// is not 0 already.
bool keeps_nothing(const StringTable& table) {
  if (!table.counted_complete) return false;
  for (std::size_t i = 0; i < table.counted_size; ++i) {
    const std::uint32_t code = table.counted[i];
    if (table.entry_prefix[code] != -1 && table.use_count[code] > table.keep_threshold) {
      return false;
    }
  }
  return true;
}

// Lists the counts that a scan stopped at `stop` left standing (those of the
// codes below it), so that the next prune may skip its scan again.
void relist_counts(StringTable& table, std::int32_t stop) {
  table.counted_size = 0;
  table.counted_complete = true;
  for (std::int32_t code = 0; code < stop; ++code) {
    if (table.use_count[code] == 0) continue;
    if (table.counted_size == table.counted.size()) {
      table.counted_complete = false;
      return;
    }
    table.counted[table.counted_size++] = static_cast<std::uint32_t>(code);
  }
}

// Moves every carried entry to its new number: entry_prefix and entry_byte
// are rewritten in place through carry_stack, which holds each new entry
// packed as prefix << 8 | byte while the old entries are still being read.
void renumber(StringTable& table, std::uint32_t next_new) {
  constexpr std::uint32_t kUnused = 0xFFFFFFFFu;  // an all-ones number, never carried
  for (std::uint32_t k = 256; k < next_new; ++k) table.carry_stack[k] = kUnused;
  const auto n = static_cast<std::uint32_t>(table.slot_count);
  for (std::uint32_t code = 256; code < n; ++code) {
    const std::int32_t k = table.carry_map[code];
    if (k < 0) continue;
    const std::int32_t prefix = table.entry_prefix[code];
    const std::int32_t new_prefix = prefix <= 255 ? prefix : table.carry_map[prefix];
    table.carry_stack[k] = static_cast<std::uint32_t>(new_prefix) << 8 | table.entry_byte[code];
  }
  std::fill(table.entry_prefix.begin(), table.entry_prefix.end(), -1);
  for (std::uint32_t k = 256; k < next_new; ++k) {
    const std::uint32_t packed = table.carry_stack[k];
    if (packed == kUnused) continue;
    table.entry_prefix[k] = static_cast<std::int32_t>(packed >> 8);
    table.entry_byte[k] = static_cast<std::uint8_t>(packed);
  }
}

// The scan shared by both sides: carries the codes to keep, renumbers the
// table and returns the number of roots kept.
std::uint32_t scan(StringTable& table) {
  table.prune_attempts += 1;
  if (keeps_nothing(table)) {
    for (std::size_t i = 0; i < table.counted_size; ++i) table.use_count[table.counted[i]] = 0;
    table.counted_size = 0;
    table.keep_threshold -= 1;
    return 0;
  }

  std::fill(table.carry_map.data(), table.carry_map.data() + table.carry_map.size(), -1);
  std::uint32_t kept = 0;
  std::uint32_t next_new = 256;
  std::int32_t code = table.slot_count - 1;
  {
    Numbering numbering(table);
    const std::int32_t* const prefixes = table.entry_prefix.data();
    std::uint32_t* const counts = table.use_count.data();
    const std::uint32_t threshold = table.keep_threshold;
    const std::uint64_t limit = table.keep_limit;
    for (; code >= 0; --code) {
      if (numbering.next_new > limit) break;
      if (prefixes[code] != -1 && counts[code] > threshold) {
        numbering.carry(code);
        kept += 1;
      }
      counts[code] = 0;
    }
    next_new = numbering.next_new;
  }
  relist_counts(table, code + 1);
  if (kept == 0) {
    table.keep_threshold -= 1;
    return 0;
  }
  renumber(table, next_new);
  table.next_free = next_new;
  table.table_full = 0;
  table.prunes_kept += 1;
  return kept;
}

}  // namespace

std::uint32_t prune_encoder_table(StringTable& table) {
  const std::uint32_t kept = scan(table);
  if (kept != 0) table.rebuild_hash();
  return kept;
}

std::uint32_t prune_decoder_table(StringTable& table) {
  const std::uint32_t kept = scan(table);
  if (kept != 0) {
    // A carried code's prefix is carried before it, so it has the lower
    // number and its length is known when the code's own is set.
    for (std::uint32_t k = 256; k < table.next_free; ++k) {
      const std::int32_t prefix = table.entry_prefix[k];
      if (prefix >= 0)
        table.entry_length[k] = static_cast<std::uint16_t>(table.entry_length[prefix] + 1);
    }
  }
  return kept;
}

}  // namespace alzw
