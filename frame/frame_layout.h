#pragma once

// The byte layout of a frame (doc/FRAME.md). Numbers are big-endian, like
// the codes of the packed stream, which are written most significant bit first.

#include <cstddef>
#include <cstdint>
#include <span>

#include "alzw/alzw.h"

namespace alzw::frame {

inline constexpr std::uint8_t kMagic[4] = {0xA7, 'L', 'Z', 'W'};
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kSettingsSize = 18;
// kind, flags, plain size, packed size, [settings], check
inline constexpr std::size_t kBlockStartSize = 2;
inline constexpr std::size_t kBlockHeaderSize = 14;
inline constexpr std::size_t kBlockHeaderWithSettings = kBlockHeaderSize + kSettingsSize;
inline constexpr std::uint8_t kEndKind = 0;
inline constexpr std::uint8_t kOwnSettings = 0x01;     // the only block flag so far
inline constexpr std::uint8_t kHasContentSize = 0x01;  // the only header flag so far

inline void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

inline std::uint32_t get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

inline void put64(std::uint8_t* p, std::uint64_t v) {
  put32(p, static_cast<std::uint32_t>(v >> 32));
  put32(p + 4, static_cast<std::uint32_t>(v));
}

inline std::uint64_t get64(const std::uint8_t* p) {
  return (std::uint64_t{get32(p)} << 32) | get32(p + 4);
}

// Writes the six settings into kSettingsSize bytes.
void put_settings(std::uint8_t* p, const Settings& settings);

// Reads them back; false for bytes no writer produces (an adaptive byte other
// than 0 or 1, settings that validate_wide() refuses).
bool get_settings(const std::uint8_t* p, Settings& settings);

// The check of a header: the low 32 bits of the XXH64 of its bytes.
std::uint32_t header_check(std::span<const std::uint8_t> bytes);

}  // namespace alzw::frame
