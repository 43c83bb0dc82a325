#include "app/run_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "stream/console.h"

namespace alzw {

RunSettings default_settings() {
  return {"1", "12", "0", "0", "10", "0"};
}

std::int32_t parse_setting(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

RunValues convert_settings(const RunSettings& settings) {
  std::array<std::int32_t, 6> v{};
  for (int i = 0; i < 6; ++i) v[i] = parse_setting(settings[i]);
  return RunValues{v[0], v[1], v[2], v[3], v[4], v[5]};
}

int check_values(const RunValues& values) {
  if (values.max_width < 9 || values.max_width > 16) {
    std::fprintf(console(), "Fatal error: maximum code width must be 9 to 16.\n");
    return 1;
  }
  if (values.check_interval == 0) {
    std::fprintf(console(), "Fatal error: check interval must not be 0.\n");
    return 1;
  }
  return 0;
}

}  // namespace alzw
