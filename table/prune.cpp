#include "table/prune.h"

#include <algorithm>
#include <utility>

namespace alzw {

namespace {

// The next new number after `next_new`, skipping the all-ones value of the
// width in force, and the width that follows it.
void advance_new_code(StringTable& table, std::uint32_t& next_new) {
  next_new += 1;
  if (next_new == StringTable::all_ones(table.width)) next_new += 1;
  table.fit_width(next_new);
}

// Collects `code` and its prefixes that are not carried yet, from the code
// itself down to the shortest; returns how many, and in `root_prefix` the
// (old) code the shortest of them hangs from. A loop, not recursion: a chain
// can be as long as the table. `prefix_of` gives the old prefix of a code.
template <typename PrefixOf>
std::size_t collect_chain(StringTable& table, std::uint32_t code, PrefixOf prefix_of,
                          std::int32_t& root_prefix) {
  std::size_t depth = 0;
  std::int32_t c = static_cast<std::int32_t>(code);
  const std::size_t limit = table.carry_stack.size();
  while (c > 255 && table.carry_map[c] == -1 && depth < limit) {
    table.carry_stack[depth++] = static_cast<std::uint32_t>(c);
    c = prefix_of(c);
  }
  root_prefix = c;
  return depth;
}

std::int32_t new_number_of(const StringTable& table, std::int32_t old_code) {
  return old_code <= 255 ? old_code : table.carry_map[old_code];
}

void carry_encoder_code(StringTable& table, std::uint32_t code, std::uint32_t& next_new) {
  std::int32_t root_prefix = 0;
  const std::size_t depth = collect_chain(
      table, code, [&](std::int32_t c) { return table.entry_prefix[table.code_entry[c]]; },
      root_prefix);
  std::int32_t new_prefix = new_number_of(table, root_prefix);
  for (std::size_t i = depth; i-- > 0;) {
    const std::uint32_t old_code = table.carry_stack[i];
    const std::int32_t old_slot = table.code_entry[old_code];
    const std::uint8_t byte = table.entry_byte[old_slot];
    const std::int32_t new_slot =
        table.probe(new_prefix, byte, table.spare_entry_prefix.data(),
                    table.spare_entry_code.data(), table.spare_entry_byte.data());
    const auto k = static_cast<std::int32_t>(next_new);
    table.carry_map[old_code] = k;
    table.spare_code_entry[k] = new_slot;
    table.spare_entry_byte[new_slot] = byte;
    table.spare_entry_prefix[new_slot] = new_prefix;
    table.spare_entry_code[new_slot] = k;
    new_prefix = k;
    advance_new_code(table, next_new);
  }
}

void carry_decoder_code(StringTable& table, std::uint32_t code, std::uint32_t& next_new) {
  std::int32_t root_prefix = 0;
  const std::size_t depth = collect_chain(
      table, code, [&](std::int32_t c) { return table.entry_prefix[c]; }, root_prefix);
  std::int32_t new_prefix = new_number_of(table, root_prefix);
  for (std::size_t i = depth; i-- > 0;) {
    const std::uint32_t old_code = table.carry_stack[i];
    const auto k = static_cast<std::int32_t>(next_new);
    table.carry_map[old_code] = k;
    table.spare_entry_byte[k] = table.entry_byte[old_code];
    table.spare_entry_prefix[k] = new_prefix;
    table.spare_entry_code[k] = k;
    new_prefix = k;
    advance_new_code(table, next_new);
  }
}

// The scan shared by both sides; `in_table` says whether a code is defined,
// `carry` carries one code with its chain.
template <typename InTable, typename Carry>
std::uint32_t scan(StringTable& table, InTable in_table, Carry carry) {
  table.prune_attempts += 1;
  std::fill(table.carry_map.begin(), table.carry_map.end(), -1);
  std::uint32_t kept = 0;
  std::uint32_t next_new = 256;
  for (std::int32_t code = table.slot_count - 1; code >= 0; --code) {
    if (next_new > table.keep_limit) break;
    if (in_table(code) && table.use_count[code] > table.keep_threshold) {
      carry(static_cast<std::uint32_t>(code), next_new);
      kept += 1;
    }
    table.use_count[code] = 0;
  }
  if (kept == 0) {
    table.keep_threshold -= 1;
    return 0;
  }
  table.next_free = next_new;
  table.table_full = 0;
  table.prunes_kept += 1;
  return kept;
}

}  // namespace

std::uint32_t prune_encoder_table(StringTable& table) {
  std::fill(table.spare_code_entry.begin(), table.spare_code_entry.end(), -1);
  std::fill(table.spare_entry_code.begin(), table.spare_entry_code.end(), -1);
  std::fill(table.spare_entry_prefix.begin(), table.spare_entry_prefix.end(), -1);
  const std::uint32_t kept = scan(
      table, [&](std::int32_t code) { return table.code_entry[code] != -1; },
      [&](std::uint32_t code, std::uint32_t& next_new) {
        carry_encoder_code(table, code, next_new);
      });
  if (kept != 0) {
    table.code_entry.swap(table.spare_code_entry);
    table.entry_code.swap(table.spare_entry_code);
    table.entry_prefix.swap(table.spare_entry_prefix);
    table.entry_byte.swap(table.spare_entry_byte);
  }
  return kept;
}

std::uint32_t prune_decoder_table(StringTable& table) {
  std::fill(table.spare_entry_code.begin(), table.spare_entry_code.end(), -1);
  std::fill(table.spare_entry_prefix.begin(), table.spare_entry_prefix.end(), -1);
  const std::uint32_t kept = scan(
      table, [&](std::int32_t code) { return table.entry_prefix[code] != -1; },
      [&](std::uint32_t code, std::uint32_t& next_new) {
        carry_decoder_code(table, code, next_new);
      });
  if (kept != 0) {
    table.entry_code.swap(table.spare_entry_code);
    table.entry_prefix.swap(table.spare_entry_prefix);
    table.entry_byte.swap(table.spare_entry_byte);
  }
  return kept;
}

}  // namespace alzw
