#pragma once

// The six coding settings, the widths they may take, and the most threads
// a coder runs on: the frame records them, the headerless stream needs them
// passed again.

#include <cstdint>

#include "alzw/status.h"

#pragma GCC visibility push(default)

namespace alzw {

// The widths of codes: every coder and frame call takes max_width from 9 to
// kMaxWidth; validate() keeps to the narrower kMaxNarrowWidth, the range of
// the nine-argument program and of the streams it reads and writes.
inline constexpr int kMinWidth = 9;
inline constexpr int kMaxNarrowWidth = 16;
inline constexpr int kMaxWidth = 24;

// The six coding settings. A packed stream does not record them.
struct Settings {
  bool adaptive = true;              // prune the table when the ratio worsens
  int max_width = 12;                // largest code width, 9..24 (see validate)
  std::uint32_t keep_threshold = 0;  // a prune keeps strings used more often than this
  std::int32_t keep_width = 0;       // a prune stops past 2^keep_width codes; 0 = max_width,
                                     // below 8 = 9
  std::int32_t check_interval = 10;  // the ratio is checked at the first code, then every
                                     // |check_interval| codes; must not be 0
  std::int32_t trigger_level = 0;    // a prune is tried when the worsening score is below this

  // ok, bad_max_width (max_width outside 9..16) or bad_check_interval (the
  // width is checked first): the settings the nine-argument program accepts.
  Status validate() const;
  // The same with max_width 9..24: what Encoder, Decoder, compress,
  // decompress and every frame call accept.
  Status validate_wide() const;

  bool operator==(const Settings&) const = default;
};

// The most threads one coder runs on: set_threads() here and the frame
// coders' workers take a larger count as this one.
inline constexpr unsigned kMostThreads = 256;

}  // namespace alzw

#pragma GCC visibility pop
