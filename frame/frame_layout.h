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
// The magic, the version and the flags, which every version begins with and
// which tell how the rest is read: a reader takes them first.
inline constexpr std::size_t kFrameStartSize = 6;

// The frame header's fields; the header check follows the last field its
// flags give (kFrameHeaderSize or kFrameHeaderWithSize bytes in all).
namespace header_at {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t version = 4;
inline constexpr std::size_t flags = 5;
inline constexpr std::size_t settings = 6;
inline constexpr std::size_t block_size = 24;
inline constexpr std::size_t content_size = 28;  // only with kHasContentSize
}  // namespace header_at
static_assert(header_at::settings + kSettingsSize == header_at::block_size);
static_assert(header_at::content_size + 4 == kFrameHeaderSize &&
              header_at::content_size + 8 + 4 == kFrameHeaderWithSize);

// A block header's fields, then the block check.
namespace block_at {
inline constexpr std::size_t kind = 0;
inline constexpr std::size_t flags = 1;
inline constexpr std::size_t plain_size = 2;
inline constexpr std::size_t packed_size = 6;
inline constexpr std::size_t settings = 10;  // only with kOwnSettings
}  // namespace block_at
inline constexpr std::size_t kBlockStartSize = 2;  // kind and flags, which give the header's length
inline constexpr std::size_t kBlockHeaderSize = 14;
inline constexpr std::size_t kBlockHeaderWithSettings = kBlockHeaderSize + kSettingsSize;
static_assert(block_at::settings + 4 == kBlockHeaderSize);

// The plain check (kind 0x80, doc/FRAME.md section 4): a skippable block
// whose 4-byte payload is the low 32 bits of the XXH64 of the plain bytes of
// the block after it.
// A reader that knows it reads header and payload as one piece.
inline constexpr std::uint8_t kPlainCheckKind = 0x80;
inline constexpr std::size_t kPlainCheckSize = 4;
inline constexpr std::size_t kCheckBlockSize = kBlockHeaderSize + kPlainCheckSize;

// The trailer's fields, after its kind (kEndKind) and flags (0).
namespace trailer_at {
inline constexpr std::size_t plain_size = 2;
inline constexpr std::size_t checksum = 10;
}  // namespace trailer_at
static_assert(trailer_at::checksum + 8 == kFrameTrailerSize);

inline constexpr std::uint8_t kEndKind = 0;
inline constexpr std::uint8_t kOwnSettings = 0x01;     // the only block flag so far
inline constexpr std::uint8_t kHasContentSize = 0x01;  // the only header flag so far

// How the frame grows (doc/FRAME.md section 7). In the header's and a
// block's flags, the low four bits change how the rest is read: one this
// reader does not know makes the frame unsupported; the high four it may
// ignore. A block kind below kFirstSkippableKind must be understood; one
// from it on is passed over when unknown, restoring nothing.
inline constexpr std::uint8_t kMustUnderstandFlags = 0x0F;
inline constexpr std::uint8_t kFirstSkippableKind = 0x80;

inline bool skippable(BlockKind kind) {
  return static_cast<std::uint8_t>(kind) >= kFirstSkippableKind;
}

// The small frame (version 2, doc/FRAME.md section 8): at most one block,
// of at most kSmallMaxPlain bytes, with its plain check and no trailer.
inline constexpr std::uint8_t kSmallVersion = 2;
inline constexpr std::uint32_t kSmallMaxPlain = 0xFFFF;
namespace small_at {
inline constexpr std::size_t settings_code = 6;  // 0: kSettingsSize bytes of settings follow
inline constexpr std::size_t kind = 7;           // kEndKind: no block
inline constexpr std::size_t plain_size = 8;     // 2 bytes
inline constexpr std::size_t rest = 10;  // settings, packed size, plain check, as they apply
}  // namespace small_at
// The header's length, check included, from its first small_at::rest bytes.
std::size_t small_header_size(const std::uint8_t* start);
// The settings of a code of the frozen table (FRAME.md section 8); false
// for 0 and for a code the table does not hold.
bool small_settings(std::uint8_t code, Settings& settings);
// The code of `settings` in that table, or 0.
std::uint8_t small_code(const Settings& settings);

inline void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

inline std::uint32_t get16(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 8) | p[1];
}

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

// Whether `plain` restores to what the block's plain check (if any) records.
bool plain_check_holds(const BlockInfo& info, std::span<const std::uint8_t> plain);

// Reads them back; false for bytes no writer produces (an adaptive byte other
// than 0 or 1, settings that validate_wide() refuses).
bool get_settings(const std::uint8_t* p, Settings& settings);

// The check of a header: the low 32 bits of the XXH64 of its bytes.
std::uint32_t header_check(std::span<const std::uint8_t> bytes);

}  // namespace alzw::frame
