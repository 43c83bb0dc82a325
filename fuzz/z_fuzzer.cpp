// The .Z decoder fed arbitrary bytes, the whole file in one call and again in
// pieces whose sizes come from its last byte. Whatever the file, both must end
// in the same status with the same bytes, and stay inside their arrays.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "zformat/z_decoder.h"

namespace {

using namespace alzw;

struct Outcome {
  std::vector<std::uint8_t> plain;
  Status status = Status::ok;
};

Outcome decode(const std::uint8_t* data, std::size_t size, std::size_t in_piece,
               std::size_t out_piece) {
  Outcome outcome;
  ZDecoder decoder;
  if (decoder.start() != Status::ok) fuzz::fault("the .Z decoder did not start");
  std::vector<std::uint8_t> room(out_piece);
  std::size_t taken = 0;
  for (;;) {
    const std::size_t n = std::min(in_piece, size - taken);
    InBuffer in{data + taken, n, 0};
    const bool ended = taken + n == size;
    Status status;
    do {
      OutBuffer out{room.data(), room.size(), 0};
      status = decoder.decompress(in, out, ended);
      outcome.plain.insert(outcome.plain.end(), room.begin(), room.begin() + out.pos);
    } while (status == Status::needs_output);
    taken += in.pos;
    if (status != Status::needs_input) {
      outcome.status = status;
      break;
    }
    if (ended) fuzz::fault("needs_input after the input ended");
  }
  if (decoder.plain_out() != outcome.plain.size()) fuzz::fault("plain_out is not what came out");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome whole = decode(data, size, size, 1 << 16);
  const std::uint8_t choice = size == 0 ? 0 : data[size - 1];
  const Outcome pieces = decode(data, size, 1 + choice % 7, 1 + choice / 7 % 13);
  if (whole.status != pieces.status) alzw::fuzz::fault("the pieces end otherwise");
  if (whole.plain != pieces.plain) alzw::fuzz::fault("the pieces restore other bytes");
  return 0;
}
