#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "table/string_table.h"

namespace alzw::fuzz {

Settings settings_from(const std::uint8_t* b) {
  Settings s;
  s.adaptive = b[0] & 1;
  s.max_width = 9 + ((b[0] >> 1) & 7);
  s.keep_threshold = b[1] < 128 ? b[1] : 0xFFFFFFFFu - (0xFFu - b[1]);
  s.keep_width = static_cast<std::int8_t>(b[2]);
  const std::int32_t interval = static_cast<std::int8_t>(b[3]);
  s.check_interval = interval == 0 ? INT32_MIN : interval;
  const std::int32_t trigger = static_cast<std::int8_t>(b[4]);
  s.trigger_level = (trigger >= -100 && trigger <= 100) ? trigger : trigger * 50;
  return s;
}

std::array<std::uint8_t, kSettingsBytes> settings_bytes(const Settings& s) {
  return {static_cast<std::uint8_t>((s.adaptive & 1) | ((s.max_width - 9) << 1)),
          static_cast<std::uint8_t>(s.keep_threshold), static_cast<std::uint8_t>(s.keep_width),
          static_cast<std::uint8_t>(s.check_interval), static_cast<std::uint8_t>(s.trigger_level)};
}

EncodeOutcome encode_memory(const std::uint8_t* data, std::size_t size, const Settings& s) {
  StringTable table(s.max_width);
  if (test::set_up(table, s) != 0) fault("table setup failed");
  test::MemoryOutcome m = test::encode_in_memory(data, size, table);
  if (!m.written) fault("writing the packed bytes failed");
  return {std::move(m.output), m.packed_bits, m.encode_status};
}

DecodeOutcome decode_memory(const std::uint8_t* data, std::size_t size, const Settings& s) {
  StringTable table(s.max_width);
  if (test::set_up(table, s) != 0) fault("table setup failed");
  test::MemoryOutcome m = test::decode_in_memory(data, size, table);
  if (!m.written) fault("writing the plain bytes failed");
  return {std::move(m.output), m.decode_status, std::move(m.console)};
}

void fault(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void check_console(const DecodeOutcome& outcome) {
  if (outcome.status != DecodeStatus::expansion_failed) {
    if (!outcome.console.empty()) fault("a decoding that did not fail printed a message");
    return;
  }
  unsigned code = 0;
  int end = 0;
  const char* text = outcome.console.c_str();
  if (std::sscanf(text, "%u Fatal error during code expansion.\n%n", &code, &end) != 1 ||
      static_cast<std::size_t>(end) != outcome.console.size() ||
      std::strchr(text, '\n') != text + end - 1) {
    fault("a failed decoding printed something other than one expansion message");
  }
  // Byte codes are always defined, so only a table code can be refused.
  if (code <= 255) fault("the decoder refused a byte code");
}

}  // namespace alzw::fuzz
