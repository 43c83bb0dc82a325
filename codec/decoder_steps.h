#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/history.h"

// Steps of the decoder's loop that are shared with its white-box tests.

#define ALZW_INLINE inline __attribute__((always_inline))

namespace alzw {

// The table as the loop reads it.
struct Entries {
  std::int32_t* prefixes;
  std::uint8_t* bytes;
  StringSpot* spots;
  std::uint32_t last_code;
  int max_width;
};

// Writes the string of `source` (`length` bytes) at `out`, copied from where
// it was last written if that is still in the window (its bytes at `base`,
// positions above `origin`), else spelled from the table. Returns 0, or the
// code of a broken chain.
ALZW_INLINE std::uint32_t expand(const Entries& e, const std::uint8_t* base, std::uint32_t origin,
                                 std::uint8_t* out, std::uint32_t source, std::size_t length) {
  if (source <= 255) {
    *out = static_cast<std::uint8_t>(source);
    return 0;
  }
  const std::uint32_t at = e.spots[source].position;
  if (at > origin) {
    // Still in the window, ending at or before this string's start: 16-byte
    // steps never read what they wrote.
    const std::uint8_t* from = base + (at - origin - 1);
    for (std::size_t i = 0; i < length; i += 16) {
      std::uint8_t step[16];
      std::memcpy(step, from + i, 16);
      std::memcpy(out + i, step, 16);
    }
    return 0;
  }
  // Spelled back to front: each entry's prefix has a lower number, so the
  // chain reaches a byte in exactly the string's length; the guard stops one
  // that would not.
  std::uint32_t c = source;
  std::uint8_t* p = out + length;
  while (c > 255) {
    const std::int32_t prefix = e.prefixes[c];
    if (prefix < 0 || p <= out + 1) return c;
    *--p = e.bytes[c];
    c = static_cast<std::uint32_t>(prefix);
  }
  if (p != out + 1) return c;
  *out = static_cast<std::uint8_t>(c);
  return 0;
}

}  // namespace alzw
