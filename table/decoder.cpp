#include <cstdio>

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

  // Writes the string of `code`, a code the table holds, straight into the
  // output and returns its length, or 0 after printing the failure. Each
  // entry's prefix has a lower number, so the chain reaches a byte in exactly
  // the string's length; the guard stops one that would not.
  std::size_t spell(std::uint32_t code) {
    const std::size_t n = table.entry_length[code];
    std::uint8_t* const out = stream.sink.room(n + 1);
    if (!spell_into(out, code, n)) return 0;
    emit(out, n);
    return n;
  }

  // The string the encoder had just made when it wrote `code`: the previous
  // string plus its own first byte.
  std::size_t spell_pending() {
    const std::size_t n = table.entry_length[previous];
    std::uint8_t* const out = stream.sink.room(n + 1);
    if (!spell_into(out, previous, n)) return 0;
    out[n] = out[0];
    emit(out, n + 1);
    return n + 1;
  }

  bool spell_into(std::uint8_t* out, std::uint32_t code, std::size_t n) const {
    std::uint8_t* p = out + n;
    while (code > 255) {
      const std::int32_t prefix = table.entry_prefix[code];
      if (prefix < 0 || p <= out + 1) {
        fail(code);
        return false;
      }
      *--p = table.entry_byte[code];
      code = static_cast<std::uint32_t>(prefix);
    }
    if (p != out + 1) {
      fail(code);
      return false;
    }
    out[0] = static_cast<std::uint8_t>(code);
    return true;
  }

  void emit(const std::uint8_t* out, std::size_t n) {
    last_byte = out[0];
    stream.sink.advance(n);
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
      if (code > 255) table.count_use(code);
      n = spell(code);
    } else if (is_pending(code)) {
      table.count_use(code);
      n = spell_pending();
    } else {
      fail(code);
      return DecodeStatus::expansion_failed;
    }
    if (n == 0) return DecodeStatus::expansion_failed;

    if (table.next_free <= table.last_code) {
      if (table.next_free == StringTable::all_ones(table.width - 1)) table.next_free += 1;
      table.entry_prefix[table.next_free] = static_cast<std::int32_t>(previous);
      table.entry_byte[table.next_free] = last_byte;
      table.entry_length[table.next_free] =
          static_cast<std::uint16_t>(table.entry_length[previous] + 1);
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
      if (spell(code) == 0) return DecodeStatus::expansion_failed;
      if (code > 255) table.count_use(code);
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
  Decoder decoder{stream, table, 0, 0};
  return decoder.run();
}

}  // namespace alzw
