#pragma once

// Restores .Z files, the format of the classic Unix compress (doc/DOTZ.md):
// a 3-byte header, then LZW codes of 9 up to 16 bits, packed LSB-first in
// groups of eight. A streaming decoder over the library's InBuffer and
// OutBuffer: it prints nothing, throws nothing and holds no global state.
//
//   ZDecoder decoder;
//   if (decoder.start() != Status::ok) ...;
//   for (;;) {
//     Status s = decoder.decompress(in, out, input_ended);
//     write out; out.pos = 0;
//     ok: done; needs_input: refill in (or set input_ended); needs_output: again
//   }

#include <cstddef>
#include <cstdint>
#include <memory>

#include "alzw/alzw.h"

namespace alzw {

// The .Z reader answers in the library's one Status: ok, needs_input,
// needs_output, not_z, bad_flags, bad_max_bits, bad_code (see
// ZDecoder::bad_code_value), past_full_nine_bit_table, cut_short (inside the
// header or a code), no_memory or not_started.

inline constexpr std::uint8_t kZMagic[2] = {0x1F, 0x9D};

// What the third header byte says.
struct ZHeader {
  int max_bits = 16;       // the largest code width, 9..16
  bool block_mode = true;  // code 256 is CLEAR, which empties the table
};

struct ZDecoder {
  ZDecoder() = default;
  ZDecoder(const ZDecoder&) = delete;
  ZDecoder& operator=(const ZDecoder&) = delete;

  // Allocates the table (once) and stands before a header. ok or no_memory.
  Status start();

  // Reads from `in` and writes restored bytes to `out`, moving both pos
  // fields on. `input_ended`: no bytes follow in's. Any split of the input
  // and of the output space gives the same bytes. After ok or a damage the
  // decoder stays there until the next start(); the bytes written before a
  // damage are the file's up to the damaged code.
  Status decompress(InBuffer& in, OutBuffer& out, bool input_ended);

  const ZHeader& header() const { return header_; }  // once the header was read
  std::uint64_t packed_in() const { return packed_in_; }
  std::uint64_t plain_out() const { return plain_out_; }
  std::uint64_t clears() const { return clears_; }  // CLEAR codes met
  std::uint32_t bad_code_value() const { return bad_code_; }

 private:
  // A string as its prefix's code and last byte; and, so that a string is
  // written two bytes a step, its last two bytes and the code of the string
  // before them (for a string of two bytes, the first is a byte code).
  struct Entry {
    std::uint16_t prefix;
    std::uint16_t before_last_two;
    std::uint8_t second_last;
    std::uint8_t last;
    std::uint16_t length;
  };
  static constexpr std::size_t kMaxEntries = 1u << 16;
  static constexpr int kGroupCodes = 8;  // a group holds 8 codes: n_bits bytes

  Status read_header(InBuffer& in, bool input_ended);
  Status decode_group(OutBuffer& out);
  Status take_code(std::uint32_t code, OutBuffer& out);
  bool flush_pending(OutBuffer& out);
  Status fail(Status status);

  std::unique_ptr<Entry[]> table_;
  std::unique_ptr<std::uint8_t[]> pending_;  // a string that did not fit in out

  Status state_ = Status::not_started;  // needs_input while decoding
  ZHeader header_;
  std::uint8_t header_bytes_[3] = {};
  int header_have_ = 0;

  int n_bits_ = 9;
  std::uint32_t free_ = 257;  // the next entry to define
  std::uint32_t max_entries_ = 1u << 16;
  std::int32_t old_ = -1;  // the previous code; -1 at the start and after CLEAR

  // The group being decoded: its bytes (zeros after them, so that a code is
  // one unaligned load), how many arrived, and how many codes were taken.
  std::uint8_t group_[16 + 8] = {};
  int group_have_ = 0;
  int group_taken_ = 0;
  bool group_ready_ = false;  // all its bytes are in, or the input ended inside it
  bool last_group_ = false;   // the input ended inside it
  bool group_over_ = false;   // a wider code or a CLEAR leaves the rest of it unread

  std::size_t pending_pos_ = 0;
  std::size_t pending_size_ = 0;

  std::uint64_t packed_in_ = 0;
  std::uint64_t plain_out_ = 0;
  std::uint64_t clears_ = 0;
  std::uint32_t bad_code_ = 0;
};

}  // namespace alzw
