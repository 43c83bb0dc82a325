#include "table/coders.h"
#include "table/progress_check.h"

namespace alzw {

int encode(CodeStream& stream, StringTable& table) {
  std::int32_t current = stream.read_plain_byte();
  check_progress(stream, table, Side::encoder);

  int last_check = 0;
  for (;;) {
    const int byte = stream.read_plain_byte();
    if (byte < 0) break;
    const auto b = static_cast<std::uint8_t>(byte);
    const std::int32_t slot = table.probe(current, b, table.entry_prefix.data(),
                                          table.entry_code.data(), table.entry_byte.data());
    if (table.entry_code[slot] != -1) {
      current = table.entry_code[slot];
      continue;
    }
    // The entry is added before this step's code goes out, and the code is
    // written in the width that the new entry needs.
    if (table.next_free <= table.last_code) {
      if (table.next_free == StringTable::all_ones(table.width)) table.next_free += 1;
      const auto code = static_cast<std::int32_t>(table.next_free);
      table.code_entry[code] = slot;
      table.entry_code[slot] = code;
      table.next_free += 1;
      table.entry_prefix[slot] = current;
      table.entry_byte[slot] = b;
      table.fit_width(table.next_free - 1);
    }
    if (table.next_free > table.last_code && table.table_full == 0) table.table_full = 1;
    if (current > 255) table.use_count[current] += 1;
    stream.write_code(static_cast<std::uint32_t>(current), table.width, 0);
    last_check = check_progress(stream, table, Side::encoder);
    current = b;
  }
  if (stream.source.failed) return 1;

  // The decoder reads the last two codes as if an entry had been assigned
  // before each of them; give them the widths it will expect.
  if (last_check != 1) table.fit_width(std::uint64_t{table.next_free} + 1);
  if (current > 255) table.use_count[current] += 1;
  stream.write_code(static_cast<std::uint32_t>(current), table.width, 0);
  const int r = check_progress(stream, table, Side::encoder);
  if (r != 1) table.fit_width(std::uint64_t{table.next_free} + 2);
  stream.write_code(StringTable::all_ones(table.width), table.width, 0);
  stream.write_code(0, table.width + 1, 1);
  check_progress(stream, table, Side::encoder);
  return 0;
}

}  // namespace alzw
