// The streaming frame coder from C++: packs FILE into one frame at a level, on a number of
// worker threads, feeding the input and draining the output in pieces of a given size;
// writes the frame to OUT (standard output when it is - or missing); then restores the frame
// the same way and compares.
//
//   frame_stream LEVEL WORKERS PIECE FILE [OUT]
//
// The frame is the one `alzw -c -LEVEL FILE` writes. Prints one line on standard error and
// exits 0 when the restored bytes equal the input, 1 otherwise.

#include <alzw/alzw.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool read_file(const char* path, std::vector<std::uint8_t>& data) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

alzw::Status compress(const std::vector<std::uint8_t>& plain, int level, unsigned workers,
                      std::size_t piece, std::vector<std::uint8_t>& frame) {
  alzw::FrameOptions options = alzw::level_options(level);
  options.workers = workers;
  options.size_hint = plain.size();  // lets -9 share a small file's block among the workers
  options.header.content_size = plain.size();  // as alzw records a file's size
  alzw::FrameEncoder encoder;
  alzw::Status status = encoder.start(options);
  if (status != alzw::Status::ok) return status;

  std::vector<std::uint8_t> buffer(piece);
  alzw::OutBuffer out{buffer.data(), buffer.size(), 0};
  auto drain = [&] {
    frame.insert(frame.end(), buffer.data(), buffer.data() + out.pos);
    out.pos = 0;
  };
  for (std::size_t at = 0; at < plain.size(); at += piece) {
    alzw::InBuffer in{plain.data() + at, plain.size() - at < piece ? plain.size() - at : piece, 0};
    while ((status = encoder.compress(in, out)) == alzw::Status::needs_output) drain();
    if (status != alzw::Status::needs_input) return status;
  }
  // The last block, every block still in flight, and the trailer.
  while ((status = encoder.finish(out)) == alzw::Status::needs_output) drain();
  drain();
  return status;
}

// ok means the frame was whole and its checksum right.
alzw::Status decompress(const std::vector<std::uint8_t>& frame, unsigned workers, std::size_t piece,
                        std::vector<std::uint8_t>& plain) {
  alzw::FrameDecoder decoder;
  alzw::Status status = decoder.start(alzw::FrameDecoderOptions{workers, false});
  if (status != alzw::Status::ok) return status;

  std::vector<std::uint8_t> buffer(piece);
  alzw::OutBuffer out{buffer.data(), buffer.size(), 0};
  std::size_t at = 0;
  do {
    const std::size_t size = frame.size() - at < piece ? frame.size() - at : piece;
    const bool last = at + size == frame.size();  // the last piece says the input ends there
    alzw::InBuffer in{frame.data() + at, size, 0};
    while ((status = decoder.decompress(in, out, last)) == alzw::Status::needs_output) {
      plain.insert(plain.end(), buffer.data(), buffer.data() + out.pos);
      out.pos = 0;
    }
    plain.insert(plain.end(), buffer.data(), buffer.data() + out.pos);
    out.pos = 0;
    at += size;
  } while (status == alzw::Status::needs_input);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int level = argc > 1 ? std::atoi(argv[1]) : 0;
  const int workers = argc > 2 ? std::atoi(argv[2]) : -1;
  const std::size_t piece = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  if (argc < 5 || argc > 6 || level < alzw::kMinLevel || level > alzw::kMaxLevel || workers < 0 ||
      piece == 0) {
    std::fprintf(stderr, "usage: frame_stream LEVEL(1-9) WORKERS PIECE FILE [OUT]\n");
    return 2;
  }
  std::vector<std::uint8_t> input;
  if (!read_file(argv[4], input)) {
    std::fprintf(stderr, "frame_stream: cannot read %s\n", argv[4]);
    return 1;
  }
  std::vector<std::uint8_t> frame;
  alzw::Status status = compress(input, level, static_cast<unsigned>(workers), piece, frame);
  if (status != alzw::Status::ok) {
    std::fprintf(stderr, "frame_stream: compress: %s\n", alzw::describe(status));
    return 1;
  }
  const bool to_stdout = argc < 6 || std::strcmp(argv[5], "-") == 0;
  std::FILE* sink = to_stdout ? stdout : std::fopen(argv[5], "wb");
  bool written =
      sink != nullptr && std::fwrite(frame.data(), 1, frame.size(), sink) == frame.size();
  if (sink != nullptr && (to_stdout ? std::fflush(sink) : std::fclose(sink)) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "frame_stream: cannot write the frame\n");
    return 1;
  }
  std::vector<std::uint8_t> restored;
  status = decompress(frame, static_cast<unsigned>(workers), piece, restored);
  if (status != alzw::Status::ok) {
    std::fprintf(stderr, "frame_stream: decompress: %s\n",
                 alzw::describe(status, alzw::Source::frame));
    return 1;
  }
  const bool same = alzw::is_frame(frame) && restored == input;
  std::fprintf(stderr, "-%d, %d workers, pieces of %zu: %zu bytes -> %zu frame -> %zu: %s\n", level,
               workers, piece, input.size(), frame.size(), restored.size(),
               same ? "equal" : "DIFFERENT");
  return same ? 0 : 1;
}
