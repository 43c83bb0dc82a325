// The decoder fed arbitrary bytes: the first bytes choose the settings, the
// rest is the packed file. Whatever the file, the decoding must end, stay
// inside its arrays and end in the end code, a cut or one refused code.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace alzw;
  using namespace alzw::fuzz;
  if (size < kSettingsBytes) return 0;
  const Settings settings = settings_from(data);
  const DecodeOutcome outcome =
      decode_memory(data + kSettingsBytes, size - kSettingsBytes, settings);
  check_ending(outcome);
  return 0;
}
