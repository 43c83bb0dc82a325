#pragma once

// What the fuzz targets share: settings taken from the first bytes of an
// input, and both coders run over memory through alzw.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alzw/alzw.h"

namespace alzw::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Settings take this many bytes at the front of a fuzz input:
//   0  bit 0 adaptive mode, bits 1-4 max_width - 9 (9 to 24), but 17 to 24
//      only with bits 5 and 6 set (else bit 4 is dropped): most inputs keep
//      to 16 bits, whose tables cost little, so that a run tries more of them
//   1  keep_threshold: 0-127 as is, 128-255 the values just below 2^32
//   2  keep_width as a signed byte
//   3  check_interval as a signed byte; 0 stands for INT32_MIN, since a run
//      refuses 0 before any coding starts
//   4  trigger_level as a signed byte, scaled by 50 beyond +-100
constexpr std::size_t kSettingsBytes = 5;
constexpr std::uint8_t kWideBits = 0x60;

Settings settings_from(const std::uint8_t* bytes);

// The bytes that settings_from turns back into `settings`; for the seeds,
// whose settings are all in the directly coded ranges.
std::array<std::uint8_t, kSettingsBytes> settings_bytes(const Settings& settings);

struct EncodeOutcome {
  Bytes packed;
  std::uint64_t packed_bits = 0;  // up to the end of the end code
};

struct DecodeOutcome {
  Bytes plain;
  Status status = Status::ok;
  std::uint32_t bad_code = 0;
};

EncodeOutcome encode_memory(const std::uint8_t* data, std::size_t size, const Settings& settings);
DecodeOutcome decode_memory(const std::uint8_t* data, std::size_t size, const Settings& settings);

// Piece sizes from a fixed sequence seeded by the input: mostly 1 to 8
// bytes, now and then up to 4 KB.
struct Pieces {
  std::uint32_t state;
  std::size_t next() {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t r = state >> 8;
    return (r & 3) != 0 ? 1 + (r >> 4) % 8 : 1 + (r >> 4) % 4096;
  }
};

// Reports a broken promise and aborts, which libFuzzer records as a crash.
[[noreturn]] void fault(const char* what);

// A decoding ends in the end code, a cut or one refused table code.
void check_ending(const DecodeOutcome& outcome);

}  // namespace alzw::fuzz
