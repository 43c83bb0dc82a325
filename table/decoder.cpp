#include <cstdio>
#include <cstring>

#include "stream/console.h"
#include "table/coders.h"
#include "table/progress_check.h"

namespace alzw {

namespace {

// The decoder lags the encoder by one entry: the entry the encoder adds just
// before writing a code is completed here only when the next code supplies its
// last byte. Every offset below follows from that lag.
//
// The loop keeps what it changes on every code (the bit reader, the output
// position, the counters, the table's numbering) in locals, and hands them to
// the stream and the table only around a progress check that works: the
// string bytes it stores through a pointer could alias any member, so members
// would be reloaded after each of them.
struct Decoder {
  CodeStream& stream;
  StringTable& table;

  void fail(std::uint32_t code) const {
    std::fprintf(console(), "%d Fatal error during code expansion.\n", static_cast<int>(code));
  }

  DecodeStatus end() {
    check_progress(stream, table, Side::decoder);
    return stream.read_within_file() ? DecodeStatus::done : DecodeStatus::cut_short;
  }

  DecodeStatus run();
  DecodeStatus loop(std::uint32_t previous);
};

DecodeStatus Decoder::run() {
  stream.count_lookahead_byte();
  check_progress(stream, table, Side::decoder);

  const std::uint32_t first = stream.read_code(table.width);
  if (!stream.read_within_file()) return DecodeStatus::cut_short;
  if (first == StringTable::all_ones(table.width)) {
    // An empty input: the encoder wrote its end-of-input value, whose low
    // bits are all ones, met the end of its input a second time and checked,
    // then wrote the end code. Mirroring that keeps both sides' checks alike.
    stream.count_lookahead_byte();
    check_progress(stream, table, Side::decoder);
    stream.read_code(table.width);
    return end();
  }
  if (first > 255) {
    // Bits from past the end make a code no encoder wrote: the file was cut.
    fail(first);
    return DecodeStatus::expansion_failed;
  }
  stream.write_plain_byte(first);
  check_progress(stream, table, Side::decoder);
  return loop(first);
}

DecodeStatus Decoder::loop(std::uint32_t previous) {
  // The packed side: bits left-aligned in a 64-bit word, taken over from the
  // stream after the first code; past the end of the file every byte is 0xFF.
  ByteInput& in = stream.packed_in;
  std::uint64_t bits = stream.in_count == 0 ? 0 : std::uint64_t{stream.in_buffer} << 32;
  int bit_count = stream.in_count;
  const std::uint8_t* in_p = in.buffer.data() + in.pos;
  const std::uint8_t* in_end = in.buffer.data() + in.len;

  // The plain side: strings go straight into the sink's buffer, which keeps
  // half of itself as history when it drains: a string of any length, so the
  // previous string is always still there.
  ByteOutput& out = stream.sink;
  std::uint8_t* const base = out.buffer.data();
  std::uint8_t* out_p = base + out.len;
  std::uint8_t* const out_end = base + out.buffer.size();
  const std::size_t keep = out.buffer.size() / 2;

  std::uint64_t plain_bits = stream.plain_bits;
  std::uint64_t packed_bits = stream.packed_bits;
  std::int64_t checks_seen = stream.checks_seen;
  std::int64_t next_working_check = stream.next_working_check;
  std::uint32_t next_free = table.next_free;
  int width = table.width;
  int table_full = table.table_full;
  const std::uint32_t last_code = table.last_code;
  const int max_width = table.max_width;
  const bool counting = table.adaptive == 1;
  // The use counts and their list, as StringTable::count_use keeps them.
  std::uint32_t* const counts = table.use_count.data();
  std::uint32_t* const listed = table.counted.data();
  const std::size_t listed_capacity = table.counted.size();
  std::size_t listed_size = table.counted_size;
  bool listed_complete = table.counted_complete;
  std::int32_t* prefixes = table.entry_prefix.data();
  std::uint8_t* bytes = table.entry_byte.data();
  StringTable::Span* spans = table.entry_span.data();
  // A position is stored as origin + buffer index + 1, so that 0 means none
  // and a drain needs no pass over the table: a value at or below `origin`
  // has left the buffer. The origin moves by what each drain writes; before
  // it could overflow, the values are made relative to it once.
  std::uint32_t origin = 0;
  spans[previous].position = static_cast<std::uint32_t>(out.len);  // the first byte, just written
  std::uint8_t last_byte = static_cast<std::uint8_t>(previous);    // first byte of the last string

  // At least 25 bits in `bits`. Within the buffer it takes eight bytes at
  // once, without a branch on how many it needs: the bits it leaves below the
  // valid ones are those same next bytes, so taking them again later ORs in
  // what is already there. Near the buffer's end it goes byte by byte as the
  // stream's own reader does, so the file is read (and a read error met) at
  // the same point.
  // Bits the packed file holds, known once its end is met: a code that takes
  // any bit beyond them was cut, and nothing of it is restored.
  std::uint64_t file_bits = in.ended ? in.bytes_read * 8 : UINT64_MAX;
  const auto refill = [&] {
    if (in_end - in_p >= 8) {
      std::uint64_t next;
      std::memcpy(&next, in_p, 8);
      bits |= __builtin_bswap64(next) >> bit_count;
      in_p += (63 - bit_count) >> 3;
      bit_count |= 56;
      return;
    }
    while (bit_count <= 24) {
      std::uint64_t byte = 0xFF;
      if (in_p != in_end) {
        byte = *in_p++;
      } else {
        in.pos = in.len;
        const int next = in.refill();
        if (next >= 0) {
          byte = static_cast<std::uint64_t>(next);
        } else {
          file_bits = in.bytes_read * 8;
        }
        in_p = in.buffer.data() + in.pos;
        in_end = in.buffer.data() + in.len;
      }
      bits |= byte << (56 - bit_count);
      bit_count += 8;
    }
  };
  const auto read = [&](int w) {
    refill();
    packed_bits += static_cast<std::uint64_t>(w);
    const auto code = static_cast<std::uint32_t>(bits >> (64 - w));
    bits <<= w;
    bit_count -= w;
    return code;
  };
  // The width fit_width(value) would set.
  const auto fitted = [&](std::uint64_t value) {
    const int n = std::bit_width(value);
    const int w = n <= max_width ? n : width;
    return w < 9 ? 9 : w;
  };
  const auto hand_over = [&] {
    in.pos = static_cast<std::size_t>(in_p - in.buffer.data());
    out.len = static_cast<std::size_t>(out_p - base);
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
    checks_seen = stream.checks_seen;
    next_working_check = stream.next_working_check;
    next_free = table.next_free;
    width = table.width;
    table_full = table.table_full;
    listed_size = table.counted_size;
    listed_complete = table.counted_complete;
    prefixes = table.entry_prefix.data();
    bytes = table.entry_byte.data();
    spans = table.entry_span.data();
  };
  const auto finish = [&](DecodeStatus status) {
    hand_over();
    return status == DecodeStatus::done ? end() : status;
  };

  // Right after a prune the encoder's step made no entry that this side has
  // to complete, so the next step adds none, and its code must be in the
  // table; such a step is one with `adding` false.
  bool adding = true;
  for (;;) {
    const std::uint32_t code = read(width);
    if (code == StringTable::all_ones(width)) return finish(DecodeStatus::done);
    if (packed_bits > file_bits) return finish(DecodeStatus::cut_short);

    std::size_t n;
    bool pending = false;
    if (code <= 255 || (code < next_free && prefixes[code] != -1)) {
      n = spans[code].length;
    } else if (adding && next_free <= last_code &&
               code == next_free + (next_free == StringTable::all_ones(width - 1) ? 1 : 0)) {
      // The entry the encoder had just made: the previous string plus its
      // own first byte.
      pending = true;
      n = spans[previous].length + std::size_t{1};
    } else {
      // A code that runs past the end of the file was cut, not damaged.
      if (packed_bits > in.bytes_read * 8) return finish(DecodeStatus::cut_short);
      fail(code);
      return finish(DecodeStatus::expansion_failed);
    }
    if (code > 255 && counting && counts[code]++ == 0) {
      if (listed_size < listed_capacity) {
        listed[listed_size++] = code;
      } else {
        listed_complete = false;
      }
    }

    // Room for the string and for the overrun of a copy in 16-byte steps.
    if (static_cast<std::size_t>(out_end - out_p) < n + 16) {
      out.len = static_cast<std::size_t>(out_p - base);
      origin += static_cast<std::uint32_t>(out.drain_keeping(keep));
      out_p = base + out.len;
      // Nothing more can reach the output: stop reading at once.
      if (out.failed) return finish(DecodeStatus::write_failed);
      if (origin >= 0x80000000u) {
        for (std::size_t k = 0; k < table.entry_span.size(); ++k) {
          std::uint32_t& at = spans[k].position;
          at = at > origin ? at - origin : 0;
        }
        origin = 0;
      }
    }
    const auto here = origin + static_cast<std::uint32_t>(out_p - base) + 1;
    const std::uint32_t source = pending ? previous : code;
    const std::size_t source_length = pending ? n - 1 : n;
    if (source <= 255) {
      *out_p = static_cast<std::uint8_t>(source);
    } else if (spans[source].position > origin) {
      // The string was written before and is still in the buffer, ending at
      // or before this one's start: 16-byte steps never read what they wrote.
      const std::uint8_t* from = base + (spans[source].position - origin - 1);
      for (std::size_t i = 0; i < source_length; i += 16) {
        std::uint8_t step[16];
        std::memcpy(step, from + i, 16);
        std::memcpy(out_p + i, step, 16);
      }
    } else {
      // Spelled from the table, back to front: each entry's prefix has a
      // lower number, so the chain reaches a byte in exactly the string's
      // length; the guard stops one that would not.
      std::uint32_t c = source;
      std::uint8_t* p = out_p + source_length;
      while (c > 255) {
        const std::int32_t prefix = prefixes[c];
        if (prefix < 0 || p <= out_p + 1) {
          fail(c);
          return finish(DecodeStatus::expansion_failed);
        }
        *--p = bytes[c];
        c = static_cast<std::uint32_t>(prefix);
      }
      if (p != out_p + 1) {
        fail(c);
        return finish(DecodeStatus::expansion_failed);
      }
      *out_p = static_cast<std::uint8_t>(c);
    }
    last_byte = out_p[0];
    if (pending) out_p[n - 1] = last_byte;
    out_p += n;
    plain_bits += 8 * static_cast<std::uint64_t>(n);

    if (adding && next_free <= last_code) {
      if (next_free == StringTable::all_ones(width - 1)) next_free += 1;
      prefixes[next_free] = static_cast<std::int32_t>(previous);
      bytes[next_free] = last_byte;
      // The previous string, then this one's first byte: written just now.
      spans[next_free] = {spans[previous].position, spans[previous].length + 1};
      next_free += 1;
      width = fitted(std::uint64_t{next_free} + 2);
    }

    // The encoder tests for a full table in every loop step, but not for its
    // final code, which makes no entry; this side defines an entry for that
    // code all the same, so it must not find the table full there, or it
    // could try a prune the encoder never tries. The code after the final one
    // is the end code, and all ones in the width this side would read it with
    // is all ones in any narrower width a prune could have left: so a peek
    // tells.
    if (next_free > last_code - 1 && table_full == 0) {
      const int next_width = fitted(std::uint64_t{next_free} + 2);
      refill();
      if ((bits >> (64 - next_width)) != StringTable::all_ones(next_width)) table_full = 1;
    }
    spans[code].position = here;
    previous = code;

    int r = 0;
    if (checks_seen < next_working_check) {
      checks_seen += 1;
    } else {
      hand_over();
      r = check_progress(stream, table, Side::decoder);
      take_back();
    }
    if (!adding && r != 1) width = fitted(std::uint64_t{next_free} + 2);
    adding = r != 1;
  }
}

}  // namespace

DecodeStatus decode(CodeStream& stream, StringTable& table) {
  Decoder decoder{stream, table};
  return decoder.run();
}

}  // namespace alzw
