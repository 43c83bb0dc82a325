// Compress, then decompress with the same settings: the first bytes choose
// the settings, the rest is the plain file, which must come back exactly.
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
  if (size < kSettingsBytes) return 0;
  const Settings settings = settings_from(data);
  const std::uint8_t* plain = data + kSettingsBytes;
  const std::size_t plain_size = size - kSettingsBytes;

  const EncodeOutcome packed = encode_memory(plain, plain_size, settings);
  // The end code and its padding always end inside the file.
  if (packed.packed.size() * 8 < packed.packed_bits) fault("the end code lies past the file");
  if (packed.packed.size() > compress_bound(plain_size, settings)) {
    fault("the packed file is past compress_bound");
  }

  const DecodeOutcome restored =
      decode_memory(packed.packed.data(), packed.packed.size(), settings);
  check_ending(restored);
  if (restored.status != alzw::Status::end_of_stream) fault("a packed file did not decode");
  if (restored.plain.size() != plain_size ||
      !std::equal(restored.plain.begin(), restored.plain.end(), plain)) {
    fault("the restored file differs from the input");
  }
  return 0;
}
