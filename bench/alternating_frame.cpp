// Writes to standard output a frame of BLOCKS coded blocks, each recording
// its own settings, whose widths alternate 24 and 9 bits: the frame that
// makes a decoder shelf keeping one decoder rebuild its tables every block.
// Each block is a 64-byte piece of standard input said over to SIZE bytes.
//
//   alternating_frame BLOCKS SIZE < text > frame.alzw

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <vector>

#include "alzw/alzw.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: alternating_frame BLOCKS SIZE < text > frame.alzw\n");
    return 2;
  }
  const std::size_t blocks = std::strtoul(argv[1], nullptr, 10);
  const std::size_t size = std::strtoul(argv[2], nullptr, 10);
  const std::vector<std::uint8_t> text(std::istreambuf_iterator<char>(std::cin), {});
  if (blocks == 0 || size == 0 || text.size() < 64 * blocks) {
    std::fprintf(stderr, "alternating_frame: needs 64 bytes of text a block\n");
    return 2;
  }
  alzw::FrameHeader header;
  header.settings = alzw::Settings{true, 24, 0, 0, 1000, 0};
  header.block_size = static_cast<std::uint32_t>(size);
  std::vector<std::uint8_t> frame;
  alzw::FrameChecksum sum;
  bool ok = alzw::write_frame_header(header, frame) == alzw::Status::ok;
  std::vector<std::uint8_t> plain(size);
  for (std::size_t b = 0; b < blocks && ok; ++b) {
    for (std::size_t at = 0; at < size; ++at) plain[at] = text[64 * b + at % 64];
    const alzw::Settings settings{true, b % 2 == 0 ? 24 : 9, 0, 0, 1000, 0};
    ok = alzw::write_block(plain, settings, true, frame) == alzw::Status::ok;
    sum.update(plain);
  }
  ok = ok && alzw::write_frame_trailer(blocks * size, sum.digest(), frame) == alzw::Status::ok;
  if (!ok || std::fwrite(frame.data(), 1, frame.size(), stdout) != frame.size()) {
    std::fprintf(stderr, "alternating_frame: could not write the frame\n");
    return 1;
  }
  return 0;
}
