#pragma once

#include <cstdint>
#include <cstdio>

#include "alzw/alzw.h"

namespace alzw {

// The coding settings from the nine-argument command line: the adaptive word
// (any word but "NIE" turns adaptive mode on) and the five numbers, in order
// max_width, keep_threshold, keep_width, check_interval, trigger_level. Each
// number takes the standard decimal conversion: leading white space, an
// optional sign, digits up to the first non-digit ("12abc" is 12, "yes" is 0),
// values beyond the 32-bit range saturated; keep_threshold is then read as
// unsigned. Nothing is checked here: see check_settings.
Settings read_nine_settings(const char* adaptive_word, const char* const numbers[5]);

// Whether that conversion finds a number in `text`: white space, a sign, at
// least one digit ("12abc", " +12"); "yes" and "" hold none.
bool reads_as_number(const char* text);

// Prints the message to `console` and returns 1 for settings no run can use:
// a maximum width outside 9-16 or a check interval of 0. Returns 0 otherwise.
int check_settings(std::FILE* console, const Settings& settings);

}  // namespace alzw
