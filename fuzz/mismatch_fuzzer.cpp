// A real packed file decoded with other settings than it was made with: the
// first bytes choose the compress settings, the next ones the decompress
// settings, the rest is the plain file. The decoding must end in the exact
// file, wrong bytes or its failure message; with equal settings it must be
// the exact file.
//
// fuzz/run flags: -max_len=262144
// (room for inputs that fill a 16-bit table, about 130 KB of varied bytes,
// and prune it)

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace alzw;
  using namespace alzw::fuzz;
  if (size < 2 * kSettingsBytes) return 0;
  const Settings made_with = settings_from(data);
  const Settings read_with = settings_from(data + kSettingsBytes);
  const std::uint8_t* plain = data + 2 * kSettingsBytes;
  const std::size_t plain_size = size - 2 * kSettingsBytes;

  const EncodeOutcome packed = encode_memory(plain, plain_size, made_with);
  const DecodeOutcome restored =
      decode_memory(packed.packed.data(), packed.packed.size(), read_with);
  check_ending(restored);
  if (std::equal(data, data + kSettingsBytes, data + kSettingsBytes)) {
    if (restored.status != alzw::Status::end_of_stream || restored.plain.size() != plain_size ||
        !std::equal(restored.plain.begin(), restored.plain.end(), plain)) {
      fault("equal settings did not restore the file");
    }
  }
  return 0;
}
