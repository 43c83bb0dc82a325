// Arbitrary bytes read as a frame: the reader must never crash, hang or
// allocate past one block, and a frame it accepts must restore again the same
// way when written anew with its own header.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alzw/alzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> plain;
  alzw::FrameHeader header;
  if (alzw::decompress_frame({data, size}, plain, &header) != alzw::Status::ok) return 0;
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> back;
  if (alzw::compress_frame(plain, header, frame) != alzw::Status::ok ||
      alzw::decompress_frame(frame, back) != alzw::Status::ok || back != plain) {
    std::abort();
  }
  return 0;
}
