// The one-shot calls: a whole buffer in, a whole vector out. Compresses a short text at
// 12 bits without pruning, restores it and compares; exits 0 when equal.

#include <alzw/alzw.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

int main() {
  const char* text = "TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#";
  const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(text),
                                            std::strlen(text));
  alzw::Settings settings;
  settings.adaptive = false;
  settings.max_width = 12;

  std::vector<std::uint8_t> packed;
  alzw::Status status = alzw::compress(input, settings, packed);
  if (status != alzw::Status::ok) {
    std::fprintf(stderr, "one_shot: compress: %s\n", alzw::describe(status));
    return 1;
  }
  std::vector<std::uint8_t> restored;
  std::uint32_t bad_code = 0;
  status = alzw::decompress(packed, settings, restored, &bad_code);
  if (status != alzw::Status::end_of_stream) {
    std::fprintf(stderr, "one_shot: decompress: %s (code %u)\n",
                 alzw::describe(status, alzw::Source::stream), static_cast<unsigned>(bad_code));
    return 1;
  }
  const bool same = std::equal(input.begin(), input.end(), restored.begin(), restored.end());
  std::printf("%zu bytes -> %zu packed -> %zu restored: %s\n", input.size(), packed.size(),
              restored.size(), same ? "equal" : "DIFFERENT");
  return same ? 0 : 1;
}
