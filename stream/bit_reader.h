#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stream/code_space.h"

namespace alzw {

// Unpacks codes most significant bit first from bytes the caller hands in.
// Past the end of the packed input every byte reads as 0xFF, so a stream cut
// short ends in an all-ones code; `overread` counts those bytes.
struct BitReader {
  std::uint64_t bits = 0;  // valid bits left-aligned; below them zeros or the next bytes
  int count = 0;
  std::uint64_t overread = 0;

  // The code of `width` bits at bit `bit` of `packed`, which has 8 readable
  // bytes from bit / 8 on: for threads that each start at a known bit.
  static std::uint32_t code_at(const std::uint8_t* packed, std::uint64_t bit, int width) {
    std::uint64_t word;
    std::memcpy(&word, packed + (bit >> 3), 8);
    word = __builtin_bswap64(word) << (bit & 7);
    return static_cast<std::uint32_t>(word >> (64 - width));
  }

  // Tops the buffer up from [p, end) to at least `want` bits (at most 56),
  // as far as the bytes go. With eight bytes at hand it takes them at once,
  // without a branch on how many it needs: the bits it leaves below the valid
  // ones are those same next bytes, so taking them again later ORs in what is
  // already there. Otherwise byte by byte.
  void refill(const std::uint8_t*& p, const std::uint8_t* end, int want) {
    if (end - p >= 8) {
      std::uint64_t next;
      std::memcpy(&next, p, 8);
      bits |= __builtin_bswap64(next) >> count;
      p += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count < want && p != end) {
      bits |= std::uint64_t{*p++} << (56 - count);
      count += 8;
    }
  }

  // Tops the buffer up to at least `want` bits with the ones from past the end.
  void fill_past_end(int want) {
    while (count < want) {
      bits |= std::uint64_t{0xFF} << (56 - count);
      count += 8;
      overread += 1;
    }
  }

  std::uint32_t take(int width) {
    const auto code = static_cast<std::uint32_t>(bits >> (64 - width));
    bits <<= width;
    count -= width;
    return code;
  }

  // Undoes take(width) that returned `code`. The bits below the valid ones
  // become zeros, which a later refill ORs the same bytes into again.
  void put_back(std::uint32_t code, int width) {
    bits = bits >> width | std::uint64_t{code} << (64 - width);
    count += width;
  }

  std::uint32_t peek(int width) const { return static_cast<std::uint32_t>(bits >> (64 - width)); }

  // The two codes of `width` bits after the first `skip` bits held, for loads
  // started ahead of the decoding: past the valid bits they read what lies
  // below them (the next bytes, zeros past the buffer), so either may be a
  // wrong guess. skip and width at most 32. Inlined by force: as a plain
  // inline call gcc lays out the decoder's loop around it worse.
  struct CodePair {
    std::uint32_t first;
    std::uint32_t second;
  };
  [[gnu::always_inline]] CodePair guess_two(int skip, int width) const {
    const std::uint64_t from = bits << skip;
    return {static_cast<std::uint32_t>(from >> (64 - width)),
            static_cast<std::uint32_t>(from >> (64 - 2 * width)) & all_ones(width)};
  }

  // True while every bit taken so far came from the packed input itself:
  // the ones supplied past its end are all still in the buffer.
  bool within_input() const { return 8 * overread <= static_cast<std::uint64_t>(count); }

  // The bits held, as the input bytes they came from (none past the end),
  // stored at `out` (room for 8): the valid bits end where the last byte
  // taken ended. The first `skip` bits of the first byte were taken already
  // and read as zeros. Returns how many bytes.
  std::size_t unread_bytes(std::uint8_t* out, int& skip) const {
    skip = (8 - count % 8) % 8;
    const auto n = static_cast<std::size_t>((count + skip) / 8);
    const std::uint64_t from_first = bits >> skip;
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = static_cast<std::uint8_t>(from_first >> (56 - 8 * k));
    }
    return n;
  }

  // Starts afresh at bit `bit` of the bytes at `p`, up to `end`: p moves to
  // the first byte not begun, and the bits after `bit` of a partly read
  // byte are taken.
  void start_at_bit(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t bit) {
    *this = BitReader{};
    p += bit / 8;
    const int used = static_cast<int>(bit % 8);
    if (used != 0 && p != end) {
      bits = std::uint64_t{*p++} << (56 + used);
      count = 8 - used;
    }
  }
};

}  // namespace alzw
