// The small frame's rules (doc/FRAME.md section 8): its header's length and
// the frozen table of settings its one byte may name.

#include <cstdint>
#include <iterator>

#include "alzw/alzw.h"
#include "frame/frame_layout.h"

namespace alzw::frame {

namespace {

// Frozen: a code names the same settings forever. A later writer may add
// codes, which a reader that does not know them reports unsupported.
constexpr Settings kSmallSettings[] = {
    {true, 12, 0, 0, 1000, 0},
    {true, 14, 0, 0, 1000, 0},
    {true, 16, 0, 0, 1000, 0},
    {true, 16, 0, 0, 100, 0},
    {true, 17, 0, 0, 100, 0},
    {true, 18, 0, 0, 1000, 0},
    {true, 20, 0, 0, 1000, 0},
    {true, 16, 0, 0, 10, 0},
    {false, 20, 0, 0, 1000, 0},
    {true, 19, 0, 0, 1000, 0},
    {true, 20, 0, 0, 10, 0},
    {true, 14, 0, 0, 100, 0},
    {false, 16, 0, 0, 10, 0},
    {true, 12, 0, 0, 100, 0},
    // 15-19: the 0.5 levels -2 to -6.
    {true, 14, 0, 0, 1000, 1},
    {true, 15, 0, 0, 1000, 1},
    {true, 16, 0, 0, 1000, 1},
    {true, 17, 0, 0, 1000, 1},
    {true, 18, 0, 0, 1000, 1},
};

}  // namespace

std::size_t small_header_size(const std::uint8_t* start) {
  const std::uint8_t kind = start[small_at::kind];
  return small_at::rest + (start[small_at::settings_code] == 0 ? kSettingsSize : 0) +
         (kind == static_cast<std::uint8_t>(BlockKind::coded) ? 2 : 0) +
         (kind != kEndKind ? kPlainCheckSize : 0) + 4;
}

bool small_settings(std::uint8_t code, Settings& settings) {
  if (code == 0 || code > std::size(kSmallSettings)) return false;
  settings = kSmallSettings[code - 1];
  return true;
}

std::uint8_t small_code(const Settings& settings) {
  for (std::size_t i = 0; i < std::size(kSmallSettings); ++i) {
    if (kSmallSettings[i] == settings) return static_cast<std::uint8_t>(i + 1);
  }
  return 0;
}

}  // namespace alzw::frame
