/*
 * Turns the six setting strings into numbers, then into the coder's Settings. check_values()
 * builds those Settings again and lets validate() decide, so the limits are not tested here, only
 * worded.
 */
#include "app/run_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace alzw {

RunSettings default_settings() {
  return {"1", "12", "0", "0", "10", "0"};
}

std::int32_t parse_setting(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll itself saturates at the long long limits, so these two tests also cover longer input:
  // 3000000000 gives 2147483647.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

RunValues convert_settings(const RunSettings& settings) {
  std::array<std::int32_t, 6> v{};
  for (int i = 0; i < 6; ++i) v[i] = parse_setting(settings[i]);
  return RunValues{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Settings to_settings(const RunValues& v) {
  Settings s;
  s.adaptive = v.adaptive == 1;
  s.max_width = v.max_width;
  // The conversion wraps modulo 2^32, so -1 becomes 4294967295.
  s.keep_threshold = static_cast<std::uint32_t>(v.keep_threshold);
  s.keep_width = v.keep_width;
  s.check_interval = v.check_interval;
  s.trigger_level = v.trigger_level;
  return s;
}

int check_values(std::FILE* console, const RunValues& values) {
  switch (to_settings(values).validate()) {
    case Status::ok:
      return 0;
    case Status::bad_max_width:
      std::fprintf(console, "Fatal error: maximum code width must be 9 to 16.\n");
      return 1;
    default:
      std::fprintf(console, "Fatal error: check interval must not be 0.\n");
      return 1;
  }
}

}  // namespace alzw
