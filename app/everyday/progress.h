#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace alzw {

// A one-line display of a long run on standard error: bytes read, the share
// of the input (when its size is known), the space saved so far and the
// speed in plain bytes a second.
// Shown only when standard error is a terminal, and only once the run has
// taken a second; cleared at the end, so nothing of it stays in a log.
struct Progress {
  bool enabled = false;
  std::string name;
  std::uint64_t total = 0;  // the input's size, 0 when unknown
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point last_shown;
  bool shown = false;

  // Starts a run on `name`; `enabled` only when asked and stderr is a terminal.
  void start(const std::string& file_name, std::uint64_t input_size, bool wanted);

  // `read`: input bytes taken so far; `plain` and `packed`: the bytes of
  // each side so far, for the space saved and the speed.
  void update(std::uint64_t read, std::uint64_t plain, std::uint64_t packed);

  // Clears the line, if one was shown.
  void finish();
};

}  // namespace alzw
