#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace alzw::frame {

// A block's bytes on the restore side: its payload or what it restores to.
// Never zero-filled, as every byte is written before it is read, and kept
// from block to block, so a block of the size before costs no allocation and
// no fresh pages.
//
// The room a claimed size gets at once: past it the room grows only with
// what really arrives or restores, so a false claim costs little memory.
inline constexpr std::size_t kRoomAtOnce = std::size_t{16} << 20;
// Bytes past the room that a restore may overrun: the decoder's copies run up
// to 16 bytes past a string, so with them its last strings go straight in.
inline constexpr std::size_t kOverrun = 16;
struct BlockBytes {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t length = 0;
  std::size_t room = 0;

  // `n` bytes whose contents are to be written; false when out of memory
  // (then empty). What was there before is not kept.
  bool take(std::size_t n) {
    if (n > room) {
      bytes.reset();
      room = length = 0;
      try {
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n + kOverrun);
      } catch (...) {
        return false;
      }
      room = n;
    }
    length = n;
    return true;
  }

  // Room for `n` bytes, keeping the ones there are; false when out of memory
  // (then unchanged).
  bool grow(std::size_t n) {
    if (n <= room) return true;
    std::unique_ptr<std::uint8_t[]> wider;
    try {
      wider = std::make_unique_for_overwrite<std::uint8_t[]>(n + kOverrun);
    } catch (...) {
      return false;
    }
    if (length != 0) std::memcpy(wider.get(), bytes.get(), length);
    bytes = std::move(wider);
    room = n;
    return true;
  }

  void release() {
    bytes.reset();
    room = length = 0;
  }

  std::uint8_t* data() { return bytes.get(); }
  const std::uint8_t* data() const { return bytes.get(); }
  std::size_t size() const { return length; }
  std::size_t capacity() const { return room; }
  std::span<const std::uint8_t> view() const { return {bytes.get(), length}; }
};

}  // namespace alzw::frame
