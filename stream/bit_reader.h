#pragma once

#include <cstdint>
#include <cstring>

namespace alzw {

// Unpacks codes most significant bit first from bytes the caller hands in.
// Past the end of the packed input every byte reads as 0xFF, so a stream cut
// short ends in an all-ones code; `overread` counts those bytes.
struct BitReader {
  std::uint64_t bits = 0;  // valid bits left-aligned; below them zeros or the next bytes
  int count = 0;
  std::uint64_t overread = 0;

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

  // True while every bit taken so far came from the packed input itself:
  // the ones supplied past its end are all still in the buffer.
  bool within_input() const { return 8 * overread <= static_cast<std::uint64_t>(count); }
};

}  // namespace alzw
