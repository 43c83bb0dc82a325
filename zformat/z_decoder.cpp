#include "zformat/z_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace alzw {

namespace {

constexpr std::uint32_t kClear = 256;
constexpr std::uint8_t kBlockModeFlag = 0x80;
constexpr std::uint8_t kReservedFlags = 0x60;
constexpr std::uint8_t kMaxBitsMask = 0x1F;
constexpr int kFirstBits = 9;

std::uint32_t load32_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

Status ZDecoder::start() {
  if (table_ == nullptr) {
    try {
      table_ = std::make_unique_for_overwrite<Entry[]>(kMaxEntries);
      pending_ = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxEntries);
    } catch (const std::bad_alloc&) {
      table_.reset();
      state_ = Status::not_started;
      return Status::no_memory;
    }
    // A literal is its own string; the walk of a string stops at one.
    for (std::uint32_t i = 0; i < 256; ++i) table_[i] = Entry{0, 0, 0, 0, 1};
  }
  header_ = ZHeader{};
  header_have_ = 0;
  n_bits_ = kFirstBits;
  old_ = -1;
  std::memset(group_, 0, sizeof group_);
  group_have_ = 0;
  group_taken_ = 0;
  group_ready_ = false;
  last_group_ = false;
  group_over_ = false;
  pending_pos_ = pending_size_ = 0;
  packed_in_ = plain_out_ = clears_ = 0;
  bad_code_ = 0;
  state_ = Status::needs_input;
  return Status::ok;
}

Status ZDecoder::fail(Status status) {
  state_ = status;
  return status;
}

Status ZDecoder::read_header(InBuffer& in, bool input_ended) {
  const auto* src = static_cast<const std::uint8_t*>(in.src);
  while (header_have_ < 3 && in.pos < in.size) {
    header_bytes_[header_have_++] = src[in.pos++];
    ++packed_in_;
  }
  for (int i = 0; i < std::min(header_have_, 2); ++i) {
    if (header_bytes_[i] != kZMagic[i]) return fail(Status::not_z);
  }
  if (header_have_ < 3) return input_ended ? fail(Status::cut_short) : Status::needs_input;
  const std::uint8_t flags = header_bytes_[2];
  if ((flags & kReservedFlags) != 0) return fail(Status::bad_flags);
  header_.max_bits = flags & kMaxBitsMask;
  if (header_.max_bits < kFirstBits || header_.max_bits > 16) return fail(Status::bad_max_bits);
  header_.block_mode = (flags & kBlockModeFlag) != 0;
  max_entries_ = 1u << header_.max_bits;
  free_ = header_.block_mode ? kClear + 1 : kClear;
  return Status::ok;
}

bool ZDecoder::flush_pending(OutBuffer& out) {
  const std::size_t n = std::min(pending_size_ - pending_pos_, out.size - out.pos);
  if (n != 0) {
    std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, pending_.get() + pending_pos_, n);
    out.pos += n;
    pending_pos_ += n;
    plain_out_ += n;
  }
  return pending_pos_ == pending_size_;
}

Status ZDecoder::take_code(std::uint32_t code, OutBuffer& out) {
  // Once a 9-bit table is full, writers part: some step to 10-bit codes, and
  // compress 4.2.4 stays at 9 with a 513th entry whose tenth bit spills into
  // the next code. No code after that reads the same both ways, not even
  // CLEAR, whose group is 9 bytes to one and 10 to the other.
  if (free_ == max_entries_ && header_.max_bits == kFirstBits) {
    return fail(Status::past_full_nine_bit_table);
  }
  if (code == kClear && header_.block_mode) {
    // No writer starts a file with CLEAR; compress -d and gzip -d refuse it.
    if (old_ < 0 && clears_ == 0) {
      bad_code_ = code;
      return fail(Status::bad_code);
    }
    // The table starts again, at 9 bits, after the rest of this group.
    ++clears_;
    free_ = kClear + 1;
    old_ = -1;
    n_bits_ = kFirstBits;
    group_over_ = true;
    return Status::needs_input;
  }
  std::size_t length;
  std::uint32_t walk = code;
  // A code one past the table is the string being defined: the previous
  // one and its own first byte.
  const bool defining = code >= free_;
  if (!defining) {
    length = table_[code].length;
  } else if (code == free_ && old_ >= 0) {
    walk = static_cast<std::uint32_t>(old_);
    length = table_[walk].length + 1u;
  } else {
    bad_code_ = code;
    return fail(Status::bad_code);
  }
  const bool direct = out.size - out.pos >= length;
  std::uint8_t* dst = direct ? static_cast<std::uint8_t*>(out.dst) + out.pos : pending_.get();
  // The table holds each string by its end, so a string is written from its end.
  std::uint8_t* p = dst + (defining ? length - 1 : length);
  for (std::size_t left = defining ? length - 1 : length; left >= 2; left -= 2) {
    const Entry& e = table_[walk];
    p -= 2;
    p[0] = e.second_last;
    p[1] = e.last;
    walk = e.before_last_two;
  }
  if (p != dst) *--p = static_cast<std::uint8_t>(walk);
  const std::uint8_t first = dst[0];
  if (defining) dst[length - 1] = first;
  if (old_ >= 0 && free_ < max_entries_) {
    const Entry& prev = table_[old_];
    const bool prev_is_byte = old_ < 256;
    table_[free_] =
        Entry{static_cast<std::uint16_t>(old_), prev_is_byte ? std::uint16_t{0} : prev.prefix,
              prev_is_byte ? static_cast<std::uint8_t>(old_) : prev.last, first,
              static_cast<std::uint16_t>(prev.length + 1)};
    ++free_;
  }
  old_ = static_cast<std::int32_t>(code);
  // Once the table outgrows the width, codes are a bit wider, from the next group on.
  if (free_ > (1u << n_bits_) - 1 && n_bits_ < header_.max_bits) {
    ++n_bits_;
    group_over_ = true;
  }
  if (direct) {
    out.pos += length;
    plain_out_ += length;
    return Status::needs_input;
  }
  pending_pos_ = 0;
  pending_size_ = length;
  return flush_pending(out) ? Status::needs_input : Status::needs_output;
}

// Takes the codes of the group from the next untaken one: needs_input once
// the group is used up, else needs_output, ok (the input ended) or a damage.
Status ZDecoder::decode_group(OutBuffer& out) {
  const int bits = n_bits_;  // the group's width, even where a code changes it
  const std::uint32_t mask = (1u << bits) - 1;
  const int codes = last_group_ ? group_have_ * 8 / bits : kGroupCodes;
  while (!group_over_ && group_taken_ < codes) {
    const int at = group_taken_ * bits;
    const std::uint32_t code = (load32_le(group_ + at / 8) >> (at % 8)) & mask;
    ++group_taken_;
    const Status status = take_code(code, out);
    if (status != Status::needs_input) return status;
  }
  if (!last_group_) return Status::needs_input;
  // The writer pads its last code to a byte; a whole byte more is part of a
  // code the input lost. After a wider code or a CLEAR, the rest is padding.
  if (!group_over_ && group_have_ * 8 - codes * bits >= 8) return fail(Status::cut_short);
  return fail(Status::ok);
}

Status ZDecoder::decompress(InBuffer& in, OutBuffer& out, bool input_ended) {
  if (state_ != Status::needs_input && state_ != Status::needs_output) return state_;
  if (!flush_pending(out)) return state_ = Status::needs_output;
  state_ = Status::needs_input;
  if (header_have_ < 3) {
    const Status status = read_header(in, input_ended);
    if (status != Status::ok) return status;
  }
  const auto* src = static_cast<const std::uint8_t*>(in.src);
  for (;;) {
    if (!group_ready_) {
      const std::size_t n = std::min<std::size_t>(n_bits_ - group_have_, in.size - in.pos);
      std::memcpy(group_ + group_have_, src + in.pos, n);
      in.pos += n;
      packed_in_ += n;
      group_have_ += static_cast<int>(n);
      if (group_have_ < n_bits_) {
        if (!input_ended) return Status::needs_input;
        if (group_have_ == 0) return fail(Status::ok);  // the input ends between groups
        last_group_ = true;
      }
      group_ready_ = true;
    }
    const Status status = decode_group(out);
    if (status != Status::needs_input) {
      if (status == Status::needs_output) state_ = status;
      return status;
    }
    std::memset(group_, 0, sizeof group_);
    group_have_ = 0;
    group_taken_ = 0;
    group_ready_ = false;
    group_over_ = false;
  }
}

}  // namespace alzw
