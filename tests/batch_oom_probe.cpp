// Runs the coders on several threads while allocations fail (the out-of-memory
// test preloads the failing allocator): `shares`, the encoder's shares find
// no room once its batch is gathered; `grown`, both coders gather part of a
// batch, then are asked for far larger batches that find no room. Either
// way what was gathered goes on one step at a time. Exits 0 when every
// coding gave what one thread gives; otherwise one bit per broken promise.

#include <cstdint>
#include <cstring>
#include <vector>

#include "alzw/alzw.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Words of a few letters: a 12-bit table fills within the first 40 KB.
Bytes text(std::size_t n) {
  Bytes b(n);
  std::uint32_t x = 7;
  for (auto& c : b) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<std::uint8_t>((x >> 24) % 9 == 0 ? ' ' : 'a' + (x >> 24) % 13);
  }
  return b;
}

// Codes `input` in two calls, asking for `later` threads between them. Every
// buffer here stays below the smallest size the allocator refuses.
Bytes compress_in_two(const Bytes& input, const alzw::Settings& s, unsigned threads,
                      std::size_t chunk, unsigned later, std::size_t later_chunk) {
  alzw::Encoder encoder;
  encoder.set_threads(threads, chunk);
  if (encoder.start(s) != alzw::Status::ok) return {};
  Bytes out(190000);
  alzw::OutBuffer o{out.data(), out.size(), 0};
  const std::size_t half = input.size() * 2 / 5;
  alzw::InBuffer first{input.data(), half, 0};
  if (encoder.compress(first, o) != alzw::Status::needs_input || first.pos != half) return {};
  encoder.set_threads(later, later_chunk);
  alzw::InBuffer second{input.data() + half, input.size() - half, 0};
  if (encoder.compress(second, o) != alzw::Status::needs_input) return {};
  if (second.pos != second.size || encoder.finish(o) != alzw::Status::ok) return {};
  out.resize(o.pos);
  return out;
}

Bytes decompress_in_two(const Bytes& packed, const alzw::Settings& s, std::size_t plain_size,
                        unsigned threads, std::size_t chunk, unsigned later,
                        std::size_t later_chunk) {
  alzw::Decoder decoder;
  decoder.set_threads(threads, chunk);
  if (decoder.start(s) != alzw::Status::ok) return {};
  Bytes out(plain_size + 64);
  alzw::OutBuffer o{out.data(), out.size(), 0};
  const std::size_t half = packed.size() * 2 / 5;
  alzw::InBuffer first{packed.data(), half, 0};
  if (decoder.decompress(first, o, false) != alzw::Status::needs_input) return {};
  decoder.set_threads(later, later_chunk);
  alzw::InBuffer second{packed.data() + half, packed.size() - half, 0};
  if (decoder.decompress(second, o, true) != alzw::Status::end_of_stream) return {};
  out.resize(o.pos);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const alzw::Settings s{false, 12};
  const Bytes input = text(150000);
  const Bytes one = compress_in_two(input, s, 1, 0, 1, 0);
  if (one.empty()) return 128;

  int failures = 0;
  if (std::strcmp(argv[1], "shares") == 0) {
    // The batch's buffers are smaller than a share's list of string starts.
    if (compress_in_two(input, s, 2, 16384, 2, 16384) != one) failures |= 1;
  } else if (std::strcmp(argv[1], "grown") == 0) {
    if (compress_in_two(input, s, 2, 4096, 64, 1 << 20) != one) failures |= 2;
    if (decompress_in_two(one, s, input.size(), 2, 4096, 64, 1 << 20) != input) failures |= 4;
  } else {
    return 64;
  }
  return failures;
}
