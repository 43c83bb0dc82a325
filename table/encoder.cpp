#include "table/coders.h"
#include "table/progress_check.h"

namespace alzw {

namespace {

// The encoder's loop. It keeps everything it changes on every byte or code
// (the current code, the bit counters, the pending output bits, the table's
// numbering) in locals, and hands them to the stream and the table only
// around a progress check that works: byte stores through a pointer could
// alias any member, so members would be reloaded after each of them.
struct EncoderLoop {
  CodeStream& stream;
  StringTable& table;
  std::int32_t current = 0;
  int last_check = 0;
  bool write_failed = false;

  void run();
};

void EncoderLoop::run() {
  ByteInput& in = stream.source;
  ByteOutput& out = stream.packed_out;
  std::uint64_t plain_bits = stream.plain_bits;
  std::uint64_t packed_bits = stream.packed_bits;
  std::int64_t checks_seen = stream.checks_seen;
  std::int64_t next_working_check = stream.next_working_check;
  std::uint32_t next_free = table.next_free;
  int width = table.width;
  int table_full = table.table_full;
  const std::uint32_t last_code = table.last_code;
  const bool counting = table.adaptive == 1;
  // The use counts and their list, as StringTable::count_use keeps them.
  std::uint32_t* const counts = table.use_count.data();
  std::uint32_t* const listed = table.counted.data();
  const std::size_t listed_capacity = table.counted.size();
  std::size_t listed_size = 0;
  bool listed_complete = false;

  // Pending output bits, right-aligned, fewer than 8 between codes. Each code
  // stores the next four bytes of output unconditionally and moves on by the
  // whole ones: no branch on how many bytes a code completes.
  std::uint32_t bits = 0;
  int bit_count = 0;
  std::uint8_t* const out_base = out.buffer.data();
  std::uint8_t* const out_end = out_base + out.buffer.size();
  std::uint8_t* o = out_base + out.len;

  // The stream's own view: whole bytes in its buffer, fewer than 8 bits left.
  const auto hand_over = [&] {
    out.len = static_cast<std::size_t>(o - out_base);
    stream.out_count = bit_count;
    stream.out_buffer = bit_count == 0 ? 0u : bits << (32 - bit_count);
    stream.plain_bits = plain_bits;
    stream.packed_bits = packed_bits;
    stream.checks_seen = checks_seen;
    stream.next_working_check = next_working_check;
    table.next_free = next_free;
    table.width = width;
    table.table_full = table_full;
    table.counted_size = listed_size;
    table.counted_complete = listed_complete;
  };
  const auto take_back = [&] {
    bits = stream.out_count == 0 ? 0 : stream.out_buffer >> (32 - stream.out_count);
    bit_count = stream.out_count;
    o = out_base + out.len;
    checks_seen = stream.checks_seen;
    next_working_check = stream.next_working_check;
    next_free = table.next_free;
    width = table.width;
    table_full = table.table_full;
    listed_size = table.counted_size;
    listed_complete = table.counted_complete;
  };

  take_back();
  std::int32_t code = current;
  for (;;) {
    const std::uint8_t* p = in.buffer.data() + in.pos;
    const std::uint8_t* const end = in.buffer.data() + in.len;
    std::uint32_t* const slots = table.hash_slots.data();
    std::uint8_t* const bytes = table.entry_byte.data();
    std::int32_t* const prefixes = table.entry_prefix.data();
    const std::uint32_t mask = table.hash_mask;
    const int shift = 32 - table.hash_bits;
    bool pruned = false;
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

      // The string code + byte is new: it becomes an entry (if there is room)
      // before this step's code goes out, and the code is written in the
      // width that the new entry needs.
      if (next_free <= last_code) {
        if (next_free == StringTable::all_ones(width)) next_free += 1;
        slots[slot] = prefix << 16 | next_free;
        prefixes[next_free] = code;
        bytes[next_free] = byte;
        next_free += 1;
        width = std::bit_width(next_free - 1);  // never above max_width here
        if (width < 9) width = 9;
      }
      if (next_free > last_code) table_full = 1;
      if (code > 255 && counting && counts[prefix]++ == 0) {
        if (listed_size < listed_capacity) {
          listed[listed_size++] = prefix;
        } else {
          listed_complete = false;
        }
      }

      packed_bits += static_cast<std::uint64_t>(width);
      bits = bits << width | (prefix & StringTable::all_ones(width));
      bit_count += width;
      if (out_end - o < 4) {
        out.len = static_cast<std::size_t>(o - out_base);
        out.drain();
        o = out_base + out.len;
        if (out.failed) {
          // Nothing more can reach the output: the input is not read on.
          in.pos = static_cast<std::size_t>(p - in.buffer.data());
          write_failed = true;
          break;
        }
      }
      const std::uint32_t top = bits << (32 - bit_count);
      o[0] = static_cast<std::uint8_t>(top >> 24);
      o[1] = static_cast<std::uint8_t>(top >> 16);
      o[2] = static_cast<std::uint8_t>(top >> 8);
      o[3] = static_cast<std::uint8_t>(top);
      o += bit_count >> 3;
      bit_count &= 7;

      code = byte;
      if (checks_seen < next_working_check) {
        checks_seen += 1;
        last_check = 0;
        continue;
      }
      in.pos = static_cast<std::size_t>(p - in.buffer.data());
      hand_over();
      last_check = check_progress(stream, table, Side::encoder);
      take_back();
      pruned = true;  // the table may have been rebuilt: reload its arrays
      break;
    }
    if (write_failed) break;
    if (pruned) continue;
    // What this input has given goes out before more is read, so that a
    // write error stops the run within one input buffer, however well the
    // input packs.
    out.len = static_cast<std::size_t>(o - out_base);
    out.drain();
    o = out_base + out.len;
    if (out.failed) {
      write_failed = true;
      break;
    }
    in.pos = in.len;
    if (in.refill() < 0) {
      plain_bits += 8;  // the read that meets the end counts too
      break;
    }
    in.pos = 0;  // the refilled buffer's first byte goes through the loop above
  }
  hand_over();
  current = code;
}

}  // namespace

int encode(CodeStream& stream, StringTable& table) {
  EncoderLoop loop{stream, table};
  loop.current = stream.read_plain_byte();
  check_progress(stream, table, Side::encoder);
  loop.run();
  if (loop.write_failed) return 2;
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
