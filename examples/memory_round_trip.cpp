// Compresses a buffer in memory with the streaming calls, through a small fixed output
// buffer, restores it the same way and compares.
//
//   memory_round_trip          a few hundred KB of generated text
//   memory_round_trip FILE     the bytes of FILE
//
// Prints one line and exits 0 when the restored bytes equal the input, 1 otherwise.

#include <alzw/alzw.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Text with repeats for the coder to find, from a fixed seed.
std::vector<std::uint8_t> generated_text() {
  const char* words[] = {"table ", "code ", "width ", "string ", "prune ", "entry ", "\n"};
  std::vector<std::uint8_t> text;
  std::uint32_t seed = 12345;
  while (text.size() < 300000) {
    seed = seed * 1103515245u + 12345u;
    for (const char* c = words[(seed >> 16) % 7]; *c != '\0'; ++c) text.push_back(*c);
  }
  return text;
}

bool read_file(const char* path, std::vector<std::uint8_t>& data) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Small on purpose: the coders stop when it is full and go on where they left off.
constexpr std::size_t chunk = 1024;

// Feeds `plain` in chunks and collects the packed stream.
alzw::Status compress(const std::vector<std::uint8_t>& plain, const alzw::Settings& settings,
                      std::vector<std::uint8_t>& packed) {
  alzw::Encoder encoder;
  alzw::Status status = encoder.start(settings);
  if (status != alzw::Status::ok) return status;

  std::uint8_t buffer[chunk];
  alzw::OutBuffer out{buffer, sizeof buffer, 0};
  auto drain = [&] {
    packed.insert(packed.end(), buffer, buffer + out.pos);
    out.pos = 0;
  };
  for (std::size_t at = 0; at < plain.size(); at += chunk) {
    const std::size_t size = plain.size() - at < chunk ? plain.size() - at : chunk;
    alzw::InBuffer in{plain.data() + at, size, 0};
    while ((status = encoder.compress(in, out)) == alzw::Status::needs_output) drain();
    if (status != alzw::Status::needs_input) return status;
  }
  // The last code, the end code and the padding.
  while ((status = encoder.finish(out)) == alzw::Status::needs_output) drain();
  drain();
  return status;
}

// Feeds `packed` in chunks, telling the decoder when the last one comes, and collects the
// restored bytes. end_of_stream means the stream was whole.
alzw::Status decompress(const std::vector<std::uint8_t>& packed, const alzw::Settings& settings,
                        std::vector<std::uint8_t>& plain) {
  alzw::Decoder decoder;
  alzw::Status status = decoder.start(settings);
  if (status != alzw::Status::ok) return status;

  std::uint8_t buffer[chunk];
  alzw::OutBuffer out{buffer, sizeof buffer, 0};
  std::size_t at = 0;
  do {
    const std::size_t size = packed.size() - at < chunk ? packed.size() - at : chunk;
    const bool last = at + size == packed.size();
    alzw::InBuffer in{packed.data() + at, size, 0};
    while ((status = decoder.decompress(in, out, last)) == alzw::Status::needs_output) {
      plain.insert(plain.end(), buffer, buffer + out.pos);
      out.pos = 0;
    }
    plain.insert(plain.end(), buffer, buffer + out.pos);
    out.pos = 0;
    at += size;
  } while (status == alzw::Status::needs_input);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint8_t> input;
  if (argc > 1) {
    if (!read_file(argv[1], input)) {
      std::fprintf(stderr, "memory_round_trip: cannot read %s\n", argv[1]);
      return 1;
    }
  } else {
    input = generated_text();
  }

  // The adaptive mode at 16 bits; the decoder must be given the very same settings.
  alzw::Settings settings;
  settings.adaptive = true;
  settings.max_width = 16;

  std::vector<std::uint8_t> packed;
  alzw::Status status = compress(input, settings, packed);
  if (status != alzw::Status::ok) {
    std::fprintf(stderr, "memory_round_trip: compress: %s\n", alzw::describe(status));
    return 1;
  }
  std::vector<std::uint8_t> restored;
  status = decompress(packed, settings, restored);
  if (status != alzw::Status::end_of_stream) {
    std::fprintf(stderr, "memory_round_trip: decompress: %s\n",
                 alzw::describe(status, alzw::Source::stream));
    return 1;
  }
  const bool same = restored == input;
  std::printf("%zu bytes -> %zu packed -> %zu restored: %s\n", input.size(), packed.size(),
              restored.size(), same ? "equal" : "DIFFERENT");
  return same ? 0 : 1;
}
