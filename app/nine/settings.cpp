#include "app/nine/settings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace alzw {

namespace {

std::int32_t parse_setting(const char* text) {
  // strtoll saturates at its own limits, so even a huge number reaches the clamps below:
  // 99999999999 becomes 2147483647.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

Settings read_nine_settings(const char* adaptive_word, const char* const numbers[5]) {
  Settings s;
  s.adaptive = std::strcmp(adaptive_word, "NIE") != 0;
  s.max_width = parse_setting(numbers[0]);
  // Clamped as signed first: -1 becomes 4294967295, but 3000000000 becomes 2147483647.
  s.keep_threshold = static_cast<std::uint32_t>(parse_setting(numbers[1]));
  s.keep_width = parse_setting(numbers[2]);
  s.check_interval = parse_setting(numbers[3]);
  s.trigger_level = parse_setting(numbers[4]);
  return s;
}

bool reads_as_number(const char* text) {
  char* end = nullptr;
  std::strtoll(text, &end, 10);
  return end != text;
}

int check_settings(std::FILE* console, const Settings& settings) {
  switch (settings.validate()) {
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
