#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "alzw/alzw.h"
#include "codec/zeroed_array.h"
#include "stream/code_space.h"

namespace alzw {

// Where a code's string stands in the decoder's window, and how long it is:
// its length (1 for the single bytes), so that the decoder writes a string
// front to back straight into its window, and where it was last written
// there, so that it can be copied from there instead of spelled while it is
// still in the window. Side by side: read together.
struct StringSpot {
  std::uint32_t position;  // origin + window index + 1; 0 or at most origin = gone
  std::uint32_t length;
};

// The decoder's output window: restored bytes go here first, and the caller
// takes them from here. When the decoder needs room it keeps the newer half
// as history, from which repeated strings are copied.
//
// Before each string the decoder makes room for it plus the 16-byte overrun
// of a copy; with the window at least twice the longest string and that
// overrun, keeping half of it always leaves the room.
// Room the decoder needs before a code: the longest string and the overrun.
constexpr std::size_t history_room(int max_width) {
  return longest_string(max_width) + 16;
}

// The window's size: 512 KiB up to 18-bit codes, then twice 2^max_width:
// 32 MiB at 24 bits, where a run of one byte can make a string of
// 2^24 - 256 bytes.
constexpr std::size_t history_bytes(int max_width) {
  return std::size_t{1} << (max_width < 18 ? 19 : max_width + 1);
}

static_assert(history_bytes(kMaxWidth) / 2 >= history_room(kMaxWidth) &&
                  history_bytes(17) / 2 >= history_room(17),
              "the window holds twice the longest string");

struct HistoryWindow {
  ZeroedArray<std::uint8_t> bytes;
  std::size_t capacity = 0;
  std::size_t keep = 0;       // what a slide keeps: half the window
  std::size_t len = 0;        // bytes restored into the window
  std::size_t delivered = 0;  // of those, the ones the caller has taken
  // A position is stored as origin + index + 1, so that 0 means none and a
  // slide needs no pass over the string spots: a value at or below `origin`
  // has left the window. The origin moves by what each slide drops.
  std::uint32_t origin = 0;

  // The bytes of an earlier coding at the same size stay: nothing reads a
  // byte before restoring it, and every string spot starts gone.
  bool setup(int max_width) {
    len = delivered = 0;
    origin = 0;
    capacity = history_bytes(max_width);
    keep = capacity / 2;
    return bytes.keep_or_allocate(capacity);
  }

  // Copies what the caller has not taken yet into its space; returns true
  // when nothing is left.
  bool deliver(std::uint8_t* dst, std::size_t& pos, std::size_t size) {
    std::size_t n = len - delivered;
    if (n > size - pos) n = size - pos;
    if (n != 0) std::memcpy(dst + pos, bytes.data() + delivered, n);
    pos += n;
    delivered += n;
    return delivered == len;
  }

  // Drops all but the newest `keep` bytes, once the caller has taken the ones
  // dropped; returns false (and changes nothing) before that. Renumbers the
  // string spots' positions when the origin would overflow.
  bool slide(StringSpot* spots, std::size_t spot_count) {
    if (len <= keep) return true;
    const std::size_t shift = len - keep;
    if (delivered < shift) return false;
    std::memmove(bytes.data(), bytes.data() + shift, keep);
    len = keep;
    delivered -= shift;
    origin += static_cast<std::uint32_t>(shift);
    if (origin >= 0x80000000u) {
      for (std::size_t k = 0; k < spot_count; ++k) {
        std::uint32_t& at = spots[k].position;
        at = at > origin ? at - origin : 0;
      }
      origin = 0;
    }
    return true;
  }
};

}  // namespace alzw
