#pragma once

#include <algorithm>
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
  // Where restored bytes go: `bytes`, or while a call restores straight into
  // the caller's space, that space (no copy out of the window, no slides).
  std::uint8_t* base = nullptr;
  bool direct = false;
  const std::uint8_t* room_end = nullptr;  // of the caller's space, while direct
  std::size_t capacity = 0;
  std::size_t keep = 0;       // what a slide keeps: half the window
  std::size_t len = 0;        // bytes restored into the window
  std::size_t delivered = 0;  // of those, the ones the caller has taken
  // A position is stored as origin + index + 1, so that 0 means none and a
  // slide needs no pass over the string spots: a value at or below `origin`
  // has left the window. The origin moves by what each slide drops.
  std::uint32_t origin = 0;

  // The bytes of an earlier coding at the same size stay: nothing reads a
  // byte before restoring it, and every string spot starts gone. New ones
  // are mapped, so that a start touches only what a stream restores there.
  bool setup(int max_width) {
    len = delivered = 0;
    origin = 0;
    direct = false;
    capacity = history_bytes(max_width);
    keep = capacity / 2;
    const bool ok = bytes.keep_or_map(capacity);
    base = bytes.data();
    return ok;
  }

  // Copies what the caller has not taken yet into its space; returns true
  // when nothing is left. Restoring straight there, the bytes are in place.
  bool deliver(std::uint8_t* dst, std::size_t& pos, std::size_t size) {
    std::size_t n = len - delivered;
    if (n > size - pos) n = size - pos;
    if (n != 0 && !direct) std::memcpy(dst + pos, base + delivered, n);
    pos += n;
    delivered += n;
    return delivered == len;
  }

  // Whether a call may restore straight into the caller's `room` bytes:
  // nothing is in the window yet (so no history is lost), and the room is
  // larger than the window.
  bool may_write_direct(std::size_t room) const {
    return !direct && len == 0 && room >= bytes.size();
  }

  // Whether a call restoring straight into the caller's space goes on there:
  // the caller handed back the same room with `pos` where the last call
  // left it, so the history before it is still in place.
  bool resumes_direct(const std::uint8_t* dst, std::size_t pos, std::size_t size) const {
    return direct && dst + pos == base + len && dst + size == room_end;
  }

  // Restores into `room` bytes at `dst` from here on; the caller's space
  // beyond what is restored may take the overrun of a copy.
  void write_direct(std::uint8_t* dst, std::size_t room) {
    base = dst;
    room_end = dst + room;
    // Positions stay within 32 bits; past this the window takes over.
    capacity = std::min<std::size_t>(room, std::size_t{1} << 30);
    delivered = 0;
    direct = true;
  }

  // Back into the window's own bytes, every byte so far delivered, with the
  // newest half of them as history (none when nothing more is restored).
  void end_direct(bool keep_history, StringSpot* spots, std::size_t spot_count) {
    const std::size_t kept = keep_history ? std::min(len, keep) : 0;
    if (kept != 0) std::memcpy(bytes.data(), base + len - kept, kept);
    move_origin(len - kept, spots, spot_count);
    base = bytes.data();
    capacity = bytes.size();
    len = delivered = kept;
    direct = false;
  }

  // Drops all but the newest `keep` bytes, once the caller has taken the ones
  // dropped; returns false (and changes nothing) before that.
  bool slide(StringSpot* spots, std::size_t spot_count) {
    if (len <= keep) return true;
    const std::size_t shift = len - keep;
    if (delivered < shift) return false;
    std::memmove(base, base + shift, keep);
    len = keep;
    delivered -= shift;
    move_origin(shift, spots, spot_count);
    return true;
  }

 private:
  // The first `shift` bytes left the window. Renumbers the string spots'
  // positions when the origin would overflow.
  void move_origin(std::size_t shift, StringSpot* spots, std::size_t spot_count) {
    origin += static_cast<std::uint32_t>(shift);
    if (origin >= 0x80000000u) {
      for (std::size_t k = 0; k < spot_count; ++k) {
        std::uint32_t& at = spots[k].position;
        at = at > origin ? at - origin : 0;
      }
      origin = 0;
    }
  }
};

}  // namespace alzw
