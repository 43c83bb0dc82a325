#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace alzw::fuzz {

Settings settings_from(const std::uint8_t* b) {
  Settings s;
  s.adaptive = (b[0] & 1) != 0;
  const int width_bits = (b[0] >> 1) & 15;
  s.max_width = 9 + ((b[0] & kWideBits) == kWideBits ? width_bits : width_bits & 7);
  s.keep_threshold = b[1] < 128 ? b[1] : 0xFFFFFFFFu - (0xFFu - b[1]);
  s.keep_width = static_cast<std::int8_t>(b[2]);
  const std::int32_t interval = static_cast<std::int8_t>(b[3]);
  s.check_interval = interval == 0 ? INT32_MIN : interval;
  const std::int32_t trigger = static_cast<std::int8_t>(b[4]);
  s.trigger_level = (trigger >= -100 && trigger <= 100) ? trigger : trigger * 50;
  return s;
}

std::array<std::uint8_t, kSettingsBytes> settings_bytes(const Settings& s) {
  const int wide = s.max_width > 16 ? kWideBits : 0;
  return {static_cast<std::uint8_t>((s.adaptive ? 1 : 0) | ((s.max_width - 9) << 1) | wide),
          static_cast<std::uint8_t>(s.keep_threshold), static_cast<std::uint8_t>(s.keep_width),
          static_cast<std::uint8_t>(s.check_interval), static_cast<std::uint8_t>(s.trigger_level)};
}

EncodeOutcome encode_memory(const std::uint8_t* data, std::size_t size, const Settings& s) {
  Encoder encoder;
  if (encoder.start(s, size) != Status::ok) fault("the encoder did not start");
  EncodeOutcome outcome;
  outcome.packed.resize(compress_bound(size, s));
  InBuffer in{data, size, 0};
  OutBuffer out{outcome.packed.data(), outcome.packed.size(), 0};
  if (encoder.compress(in, out) != Status::needs_input || in.pos != size) {
    fault("the encoder did not take its whole input");
  }
  if (encoder.finish(out) != Status::ok) fault("the encoder did not finish");
  outcome.packed.resize(out.pos);
  outcome.packed_bits = encoder.packed_bits();
  return outcome;
}

DecodeOutcome decode_memory(const std::uint8_t* data, std::size_t size, const Settings& s) {
  DecodeOutcome outcome;
  outcome.status = decompress(std::span(data, size), s, outcome.plain, &outcome.bad_code);
  return outcome;
}

void fault(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void check_ending(const DecodeOutcome& outcome) {
  switch (outcome.status) {
    case Status::end_of_stream:
    case Status::trailing_data:
    case Status::cut_short:
      return;
    case Status::bad_code:
      // Byte codes are always defined, so only a table code can be refused.
      if (outcome.bad_code <= 255) fault("the decoder refused a byte code");
      return;
    default:
      fault("a decoding ended in neither the end code, a cut nor a refused code");
  }
}

}  // namespace alzw::fuzz
