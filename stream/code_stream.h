#pragma once

#include <cstdint>
#include <cstdio>

#include "stream/byte_input.h"
#include "stream/byte_output.h"

namespace alzw {

// What the progress check saw at one working check; handed to an observer so
// that tests and the trace can follow both sides without touching the coding.
struct CheckRecord {
  std::int64_t check_number = 0;  // 1 for the first call of the run
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;
  float ratio = 0;
  float change = 0;
  float score = 0;  // the value compared with the trigger level
  int table_full = 0;
  std::uint32_t next_free = 0;
  int width = 0;
  std::int64_t kept = -1;  // roots carried by a prune attempt, -1 = no attempt
};

struct CheckObserver {
  void (*on_check)(void* context, const CheckRecord& record) = nullptr;
  void* context = nullptr;
};

// The one object through which a coder touches bytes: plain input or output,
// packed input or output, the bit packing of codes, the bit counters of both
// sides and the figures the progress check keeps between calls.
//
// The packed layout it reads and writes is described in stream/FORMAT.md.
struct CodeStream {
  ByteInput source;  // plain input of a compress run
  ByteOutput sink;   // plain output of a decompress run
  ByteInput packed_in;
  ByteOutput packed_out;

  std::int32_t in_count = 0;
  std::int32_t out_count = 0;
  std::uint32_t in_buffer = 0;
  std::uint32_t out_buffer = 0;

  // Progress figures; see table/progress_check.h.
  std::int64_t checks_seen = 0;
  // The progress check has found every call before this one to be idle; it
  // works at the earliest here (see table/progress_check.h).
  std::int64_t next_working_check = 0;
  float previous_ratio = 0.0f;
  float previous_change = 0.0f;
  float run_total = 0.0f;
  float change = 0.0f;
  float ratio = 100.0f;
  float score = 0.0f;

  // 64-bit so that huge files keep meaningful figures; below 2^28 input bytes
  // they hold exactly what 32-bit counters would.
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;

  CheckObserver observer;

  CodeStream() = default;
  CodeStream(const CodeStream&) = delete;
  CodeStream& operator=(const CodeStream&) = delete;

  // Adds 8 to plain_bits (also on the call that meets the end), then returns
  // the next plain byte, or -1 at the end of the input.
  int read_plain_byte() {
    plain_bits += 8;
    return source.next();
  }

  void write_plain_byte(unsigned value) {
    plain_bits += 8;
    sink.put(static_cast<std::uint8_t>(value));
  }

  // The decoder calls this once before its first code: the encoder has always
  // read one byte more than it has coded, and the counts must agree.
  void count_lookahead_byte() { plain_bits += 8; }

  // Packs the low `width` bits of `code`, most significant bit first. Unless
  // `uncounted`, adds `width` to packed_bits.
  void write_code(std::uint32_t code, int width, int uncounted) {
    if (uncounted == 0) packed_bits += static_cast<std::uint64_t>(width);
    code &= (width >= 32) ? 0xFFFFFFFFu : ((1u << width) - 1u);
    out_buffer |= code << (32 - width - out_count);
    out_count += width;
    while (out_count >= 8) {
      packed_out.put(static_cast<std::uint8_t>(out_buffer >> 24));
      out_buffer <<= 8;
      out_count -= 8;
    }
  }

  // Adds `width` to packed_bits and unpacks the next `width` bits. Past the end
  // of the packed file every missing byte reads as 0xFF, so a file cut short
  // ends in an all-ones code.
  std::uint32_t read_code(int width) {
    packed_bits += static_cast<std::uint64_t>(width);
    refill_bits();
    const std::uint32_t code = in_buffer >> (32 - width);
    in_buffer <<= width;
    in_count -= width;
    return code;
  }

  // The next `width` bits, left unread and uncounted.
  std::uint32_t peek_code(int width) {
    refill_bits();
    return in_buffer >> (32 - width);
  }

  // Tops the read-side bit buffer up to at least 25 bits.
  void refill_bits() {
    while (in_count <= 24) {
      const int byte = packed_in.next();
      const std::uint32_t value = byte < 0 ? 0xFFu : static_cast<std::uint32_t>(byte);
      in_buffer |= value << (24 - in_count);
      in_count += 8;
    }
  }

  // True when every bit read so far came from the packed file itself rather
  // than from the ones supplied past its end.
  bool read_within_file() const { return packed_bits <= packed_in.bytes_read * 8; }

  // Prints the space saved, "%.2f%%\n", to the console.
  void print_savings() const;
};

// 100 x (1 - 1 / (plain / packed)) in double precision, in that order.
double savings_percent(std::uint64_t plain_bits, std::uint64_t packed_bits);

// The percentage as the report line prints it: two decimals, a value exactly
// halfway between two of them rounded away from zero.
void format_savings(double percent, char* out, std::size_t size);

}  // namespace alzw
