#include <cstdio>
#include <vector>

#include "stream/console.h"
#include "table/coders.h"
#include "table/progress_check.h"

namespace alzw {

namespace {

// The decoder lags the encoder by one entry: the entry the encoder adds just
// before writing a code is completed here only when the next code supplies its
// last byte. Every offset below follows from that lag.
struct Decoder {
  CodeStream& stream;
  StringTable& table;
  std::vector<std::uint8_t> buffer;  // one string, back to front
  std::uint32_t previous = 0;
  std::uint8_t last_byte = 0;  // first byte of the string decoded last

  bool holds(std::uint32_t code) const {
    return code <= 255 || (code < table.next_free && table.entry_prefix[code] != -1);
  }

  // The one code not in the table that the encoder can write in a normal
  // step: the entry it has just made, which this side defines now.
  bool is_pending(std::uint32_t code) const {
    if (table.next_free > table.last_code) return false;
    std::uint32_t pending = table.next_free;
    if (pending == StringTable::all_ones(table.width - 1)) pending += 1;
    return code == pending;
  }

  void fail(std::uint32_t code) const {
    std::fprintf(console(), "%d Fatal error during code expansion.\n", static_cast<int>(code));
  }

  // Writes the string of `code` into `out` back to front and returns the
  // number of bytes written, or 0 after printing the failure. The step limit
  // guards against a chain that never reaches a byte.
  std::size_t spell(std::uint8_t* out, std::uint32_t code) const {
    std::size_t pos = 0;
    std::uint32_t steps = 0;
    while (code > 255) {
      if (code >= static_cast<std::uint32_t>(table.slot_count) || table.entry_prefix[code] < 0) {
        fail(code);
        return 0;
      }
      out[pos++] = table.entry_byte[code];
      code = static_cast<std::uint32_t>(table.entry_prefix[code]);
      if (steps == table.last_code) {
        fail(code);
        return 0;
      }
      steps += 1;
    }
    out[pos++] = static_cast<std::uint8_t>(code);
    return pos;
  }

  // The bytes of buffer[0..n) in string order (last stored first).
  void emit(std::size_t n) {
    last_byte = buffer[n - 1];
    for (std::size_t i = n; i-- > 0;) stream.sink.put(buffer[i]);
    stream.plain_bits += 8 * static_cast<std::uint64_t>(n);
  }

  // The encoder tests for a full table in every loop step, but not for its
  // final code, which makes no entry; this side defines an entry for that
  // code all the same, so it must not find the table full there, or it could
  // try a prune the encoder never tries. The code after the final one is the
  // end code, and all ones in the width this side would read it with is all
  // ones in any narrower width a prune could have left: so a peek tells.
  void note_full_table() {
    if (table.next_free > table.last_code - 1 && table.table_full == 0) {
      const int next_width = table.fitted_width(std::uint64_t{table.next_free} + 2);
      if (stream.peek_code(next_width) != StringTable::all_ones(next_width)) table.table_full = 1;
    }
  }

  DecodeStatus end() {
    check_progress(stream, table, Side::decoder);
    return stream.read_within_file() ? DecodeStatus::done : DecodeStatus::cut_short;
  }

  DecodeStatus run();
};

DecodeStatus Decoder::run() {
  buffer.resize(static_cast<std::size_t>(table.last_code) + 2);
  stream.count_lookahead_byte();
  check_progress(stream, table, Side::decoder);

  previous = stream.read_code(table.width);
  if (previous == StringTable::all_ones(table.width)) return end();
  if (previous > 255) {
    fail(previous);
    return DecodeStatus::expansion_failed;
  }
  last_byte = static_cast<std::uint8_t>(previous);
  stream.write_plain_byte(previous);
  check_progress(stream, table, Side::decoder);

  for (;;) {
    std::uint32_t code = stream.read_code(table.width);
    if (code == StringTable::all_ones(table.width)) break;
    std::size_t n = 0;
    if (holds(code)) {
      if (code > 255) table.use_count[code] += 1;
      n = spell(buffer.data(), code);
      if (n == 0) return DecodeStatus::expansion_failed;
    } else if (is_pending(code)) {
      // The string is the previous string plus its own first byte.
      table.use_count[code] += 1;
      buffer[0] = last_byte;
      n = spell(buffer.data() + 1, previous);
      if (n == 0) return DecodeStatus::expansion_failed;
      n += 1;
    } else {
      fail(code);
      return DecodeStatus::expansion_failed;
    }
    emit(n);

    if (table.next_free <= table.last_code) {
      if (table.next_free == StringTable::all_ones(table.width - 1)) table.next_free += 1;
      table.entry_prefix[table.next_free] = static_cast<std::int32_t>(previous);
      table.entry_byte[table.next_free] = last_byte;
      table.next_free += 1;
      table.fit_width(std::uint64_t{table.next_free} + 2);
    }
    note_full_table();
    previous = code;
    int r = check_progress(stream, table, Side::decoder);

    // Right after a prune the encoder's step made no entry that this side has
    // to complete, so these steps add none; every code must be in the table.
    while (r == 1) {
      code = stream.read_code(table.width);
      if (code == StringTable::all_ones(table.width)) return end();
      if (!holds(code)) {
        fail(code);
        return DecodeStatus::expansion_failed;
      }
      n = spell(buffer.data(), code);
      if (n == 0) return DecodeStatus::expansion_failed;
      if (code > 255) table.use_count[code] += 1;
      emit(n);
      note_full_table();
      previous = code;
      r = check_progress(stream, table, Side::decoder);
      if (r != 1) table.fit_width(std::uint64_t{table.next_free} + 2);
    }
  }
  return end();
}

}  // namespace

DecodeStatus decode(CodeStream& stream, StringTable& table) {
  Decoder decoder{stream, table, {}, 0, 0};
  return decoder.run();
}

}  // namespace alzw
