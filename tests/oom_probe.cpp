// Starts coders with almost no address space left: run by the out-of-memory
// test as a process of its own, so that no heap left by other tests serves
// the allocations. Exits 0 when every start that cannot fit returned
// no_memory and the same starts succeed once the limit is lifted; otherwise
// one bit per broken promise. With the argument "decoder_memory" it checks
// that figure instead.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alzw/alzw.h"
#include "tests/address_limit.h"

namespace {

// The decoder's output window: 512 KiB up to 18-bit codes, then 2^(width + 1).
std::size_t history_bytes_of(int width) {
  return std::size_t{1} << (width < 18 ? 19 : width + 1);
}

// Whether a decoder starts with `room` bytes of address space left.
bool starts_within(const alzw::Settings& settings, rlim_t room, bool& limited) {
  rlimit before{};
  alzw::Decoder decoder;
  limited = alzw::test::limit_address_space(room, before);
  const bool ok = decoder.start(settings) == alzw::Status::ok;
  setrlimit(RLIMIT_AS, &before);
  return ok;
}

// decoder_memory, which a frame decoder's memory limit counts, is what a
// start allocates: a start fits in it and a little room for the heap's own
// rounding, and an adaptive one (whose every array is sized by the table)
// not in a MiB less.
int check_decoder_memory() {
  // Every large array its own mapping, returned whole when freed, so that
  // one start leaves no heap behind for the next.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  constexpr rlim_t kSlack = rlim_t{1} << 20;
  int failures = 0;
  for (const alzw::Settings s :
       {alzw::Settings{true, 18, 0, 0, 1000, 0}, alzw::Settings{true, 22, 0, 0, 1000, 0},
        alzw::Settings{false, 18, 0, 0, 1000, 0}}) {
    const std::size_t promised = alzw::decoder_memory(s);
    bool limited = false;
    if (!starts_within(s, promised + kSlack, limited)) {
      std::fprintf(stderr, "%d bits: no start within decoder_memory (%zu)\n", s.max_width,
                   promised);
      failures |= 1;
    }
    if (s.adaptive && starts_within(s, promised - kSlack, limited)) {
      std::fprintf(stderr, "%d bits: a start within a MiB less than decoder_memory (%zu)\n",
                   s.max_width, promised);
      failures |= 2;
    }
    if (!limited) return 64;
  }
  return failures;
}

// A coder started for a small stream sizes its tables by the codes the
// stream can reach, not by max_width: at every width, coding 6 bytes and
// restoring them fits in 1 MiB of address space, and the decoder's output
// window (mapped, but touched only as far as it is written).
int check_sized_starts() {
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  constexpr rlim_t kRoom = rlim_t{1} << 20;
  const std::vector<std::uint8_t> plain{'h', 'e', 'l', 'l', 'o', '\n'};
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> restored;
  packed.reserve(64);
  restored.reserve(4096);
  int failures = 0;
  for (const bool adaptive : {false, true}) {
    for (int width = alzw::kMinWidth; width <= alzw::kMaxWidth; ++width) {
      const alzw::Settings s{adaptive, width, 0, 0, 10, 0};
      rlimit before{};
      if (!alzw::test::limit_address_space(kRoom, before)) return 64;
      const bool packed_ok = alzw::compress(plain, s, packed) == alzw::Status::ok;
      setrlimit(RLIMIT_AS, &before);
      if (!alzw::test::limit_address_space(kRoom + history_bytes_of(width), before)) return 64;
      const bool restored_ok =
          packed_ok && alzw::decompress(packed, s, restored) == alzw::Status::end_of_stream &&
          restored == plain;
      setrlimit(RLIMIT_AS, &before);
      if (!packed_ok || !restored_ok) {
        std::fprintf(stderr, "%d bits%s: 6 bytes %s within 1 MiB\n", width,
                     adaptive ? ", adaptive" : "", packed_ok ? "not restored" : "not coded");
        failures |= packed_ok ? 2 : 1;
      }
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace alzw;
  if (argc > 1 && std::strcmp(argv[1], "decoder_memory") == 0) return check_decoder_memory();
  if (argc > 1 && std::strcmp(argv[1], "sized_starts") == 0) return check_sized_starts();
  // Input enough to reach every 16-bit code: the one-shot calls size their
  // tables by their input.
  const std::vector<std::uint8_t> input(1 << 16, 'a');
  rlimit limit{};
  if (!test::limit_address_space(64 * 1024, limit)) return 64;

  int failures = 0;
  const Settings wide{true, 16};
  Encoder encoder;
  Decoder decoder;
  if (encoder.start(wide) != Status::no_memory) failures |= 1;
  if (decoder.start(wide) != Status::no_memory) failures |= 2;
  std::vector<std::uint8_t> out;
  if (compress(input, wide, out) != Status::no_memory) failures |= 4;
  if (decompress(input, wide, out) != Status::no_memory) failures |= 8;

  setrlimit(RLIMIT_AS, &limit);
  if (encoder.start(wide) != Status::ok) failures |= 16;
  if (decoder.start(wide) != Status::ok) failures |= 32;
  return failures;
}
