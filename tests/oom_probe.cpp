// Starts coders with almost no address space left: run by the out-of-memory
// test as a process of its own, so that no heap left by other tests serves
// the allocations. Exits 0 when every start that cannot fit returned
// no_memory and the same starts succeed once the limit is lifted; otherwise
// one bit per broken promise.

#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "alzw/alzw.h"
#include "tests/address_limit.h"

int main() {
  using namespace alzw;
  rlimit limit{};
  if (!test::limit_address_space(64 * 1024, limit)) return 64;

  int failures = 0;
  const Settings wide{true, 16};
  Encoder encoder;
  Decoder decoder;
  if (encoder.start(wide) != Status::no_memory) failures |= 1;
  if (decoder.start(wide) != Status::no_memory) failures |= 2;
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> input(100, 'a');
  if (compress(input, wide, out) != Status::no_memory) failures |= 4;
  if (decompress(input, wide, out) != Status::no_memory) failures |= 8;

  setrlimit(RLIMIT_AS, &limit);
  if (encoder.start(wide) != Status::ok) failures |= 16;
  if (decoder.start(wide) != Status::ok) failures |= 32;
  return failures;
}
