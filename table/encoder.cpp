#include "table/coders.h"
#include "table/progress_check.h"

namespace alzw {

namespace {

// The encoder's loop keeps the figures it changes on every byte (the current
// code, the plain bit count, the input position) in locals and hands them to
// the stream and the table only around the calls that can read them: byte
// stores through a pointer could alias any member, so members would be
// reloaded after each of them.
struct EncoderLoop {
  CodeStream& stream;
  StringTable& table;
  std::int32_t current = 0;
  int last_check = 0;

  // Returns at the end of the input with `current` the last code to write.
  void run() {
    ByteInput& in = stream.source;
    std::uint64_t plain_bits = stream.plain_bits;
    std::int32_t code = current;
    for (;;) {
      const std::uint8_t* p = in.buffer.data() + in.pos;
      const std::uint8_t* const end = in.buffer.data() + in.len;
      const std::uint32_t* const slots = table.hash_slots.data();
      const std::uint8_t* const bytes = table.entry_byte.data();
      const std::uint32_t mask = table.hash_mask;
      const int shift = 32 - table.hash_bits;
      while (p != end) {
        const std::uint8_t byte = *p++;
        plain_bits += 8;
        const auto prefix = static_cast<std::uint32_t>(code);
        std::uint32_t slot = ((prefix << 8 | byte) * 0x9E3779B1u) >> shift;
        std::uint32_t word;
        // The byte check is almost always true, so the next lookup goes ahead
        // on the code before it is confirmed.
        while ((word = slots[slot]) != 0 &&
               ((word >> 16) != prefix || bytes[word & 0xFFFFu] != byte)) {
          slot = (slot + 1) & mask;
        }
        if (word != 0) {
          code = static_cast<std::int32_t>(word & 0xFFFFu);
          continue;
        }
        in.pos = static_cast<std::size_t>(p - in.buffer.data());
        stream.plain_bits = plain_bits;
        new_string(code, byte, slot);
        code = byte;
        break;
      }
      if (p != end) continue;
      in.pos = in.len;
      if (in.refill() < 0) {
        plain_bits += 8;  // the read that meets the end counts too
        break;
      }
      in.pos = 0;  // the refilled buffer's first byte goes through the loop above
    }
    stream.plain_bits = plain_bits;
    current = code;
  }

  // The string `code` + `byte` is not in the table: it becomes an entry (if
  // there is room) before this step's code goes out, and the code is written
  // in the width that the new entry needs.
  void new_string(std::int32_t code, std::uint8_t byte, std::uint32_t slot) {
    if (table.next_free <= table.last_code) {
      if (table.next_free == StringTable::all_ones(table.width)) table.next_free += 1;
      const std::uint32_t fresh = table.next_free;
      table.set_slot(slot, static_cast<std::uint32_t>(code), fresh);
      table.entry_prefix[fresh] = code;
      table.entry_byte[fresh] = byte;
      table.next_free += 1;
      table.fit_width(table.next_free - 1);
    }
    if (table.next_free > table.last_code && table.table_full == 0) table.table_full = 1;
    if (code > 255) table.count_use(static_cast<std::uint32_t>(code));
    stream.write_code(static_cast<std::uint32_t>(code), table.width, 0);
    last_check = check_progress(stream, table, Side::encoder);
  }
};

}  // namespace

int encode(CodeStream& stream, StringTable& table) {
  EncoderLoop loop{stream, table};
  loop.current = stream.read_plain_byte();
  check_progress(stream, table, Side::encoder);
  loop.run();
  if (stream.source.failed) return 1;
  const std::int32_t current = loop.current;

  // The decoder reads the last two codes as if an entry had been assigned
  // before each of them; give them the widths it will expect.
  if (loop.last_check != 1) table.fit_width(std::uint64_t{table.next_free} + 1);
  if (current > 255) table.count_use(static_cast<std::uint32_t>(current));
  stream.write_code(static_cast<std::uint32_t>(current), table.width, 0);
  const int r = check_progress(stream, table, Side::encoder);
  if (r != 1) table.fit_width(std::uint64_t{table.next_free} + 2);
  stream.write_code(StringTable::all_ones(table.width), table.width, 0);
  stream.write_code(0, table.width + 1, 1);
  check_progress(stream, table, Side::encoder);
  return 0;
}

}  // namespace alzw
