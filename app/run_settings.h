#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "alzw/alzw.h"

namespace alzw {

// The six settings as the command line gives them, in a fixed order:
// adaptive mode ("1"/"0"), max_width, keep_threshold, keep_width,
// check_interval, trigger_level.
using RunSettings = std::array<std::string, 6>;

// The defaults that main starts from.
RunSettings default_settings();

// The settings as numbers, as a run uses them.
struct RunValues {
  int adaptive = 1;
  int max_width = 12;
  std::int32_t keep_threshold = 0;  // used as unsigned
  std::int32_t keep_width = 0;
  std::int32_t check_interval = 10;
  std::int32_t trigger_level = 0;
};

// The standard decimal conversion: leading white space, an optional sign,
// digits up to the first non-digit; "12abc" is 12 and "yes" is 0. Values
// beyond the 32-bit range saturate.
std::int32_t parse_setting(const std::string& text);

// Converts the six settings.
RunValues convert_settings(const RunSettings& settings);

// The coding settings of a run: adaptive mode is on for the value 1 only.
Settings to_settings(const RunValues& values);

// Prints the message to `console` and returns 1 for values no run can use: a
// maximum width outside 9-16 or a check interval of 0. Returns 0 otherwise.
int check_values(std::FILE* console, const RunValues& values);

}  // namespace alzw
