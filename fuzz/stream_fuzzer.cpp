// The streaming calls with the input and the output space cut into random
// pieces, on one to four threads with small chunks: the first bytes choose
// the settings, the next four the cuts and the threads, the rest is a plain
// file. Compressing it piece by piece must give the bytes of
// one call, restoring them piece by piece the file; and the same bytes read
// as a packed file must decode piece by piece exactly as in one call, to the
// same ending.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"

namespace {

using namespace alzw;
using namespace alzw::fuzz;

// The coders' threads and chunk, from where the piece sizes stand.
unsigned threads_of(const Pieces& pieces) {
  return 1 + (pieces.state >> 30);
}
std::size_t chunk_of(const Pieces& pieces) {
  return 16 + (pieces.state >> 16) % 1024;
}

// The size a coder is started with, from where the piece sizes stand: the
// stream's own mostly, else none, none at all, or a third of it (the tables
// grow as the stream comes).
bool start_sized(const Pieces& pieces, std::size_t size, std::uint64_t& told) {
  switch ((pieces.state >> 8) % 8) {
    case 4:
    case 5:
      told = 0;
      return true;
    case 6:
      told = size / 3;
      return true;
    case 7:
      return false;
    default:
      told = size;
      return true;
  }
}

Bytes compress_in_pieces(const std::uint8_t* data, std::size_t size, const Settings& s,
                         Pieces& pieces) {
  Encoder encoder;
  encoder.set_threads(threads_of(pieces), chunk_of(pieces));
  std::uint64_t told = 0;
  const Status started =
      start_sized(pieces, size, told) ? encoder.start(s, told) : encoder.start(s);
  if (started != Status::ok) fault("the encoder did not start");
  Bytes packed;
  std::uint8_t space[4096];
  std::size_t taken = 0;
  while (taken < size) {
    const std::size_t n = std::min(pieces.next(), size - taken);
    InBuffer in{data + taken, n, 0};
    for (;;) {
      OutBuffer out{space, std::min(pieces.next(), sizeof space), 0};
      const Status status = encoder.compress(in, out);
      packed.insert(packed.end(), space, space + out.pos);
      if (status == Status::needs_input) break;
      if (status != Status::needs_output) fault("compress gave an unexpected status");
    }
    if (in.pos != n) fault("compress left input behind");
    taken += n;
  }
  for (;;) {
    OutBuffer out{space, std::min(pieces.next(), sizeof space), 0};
    const Status status = encoder.finish(out);
    packed.insert(packed.end(), space, space + out.pos);
    if (status == Status::ok) break;
    if (status != Status::needs_output) fault("finish gave an unexpected status");
  }
  return packed;
}

DecodeOutcome decompress_in_pieces(const Bytes& packed, const Settings& s, Pieces& pieces) {
  Decoder decoder;
  decoder.set_threads(threads_of(pieces), chunk_of(pieces));
  std::uint64_t told = 0;
  const Status started =
      start_sized(pieces, packed.size(), told) ? decoder.start(s, told) : decoder.start(s);
  if (started != Status::ok) fault("the decoder did not start");
  DecodeOutcome outcome;
  std::uint8_t space[4096];
  std::size_t given = 0;
  for (;;) {
    const std::size_t n = std::min(pieces.next(), packed.size() - given);
    const bool ended = given + n == packed.size();
    InBuffer in{packed.data() + given, n, 0};
    Status status;
    do {
      OutBuffer out{space, std::min(pieces.next(), sizeof space), 0};
      status = decoder.decompress(in, out, ended);
      outcome.plain.insert(outcome.plain.end(), space, space + out.pos);
    } while (status == Status::needs_output);
    given += in.pos;
    if (status == Status::needs_input) {
      if (ended || in.pos != n) fault("needs_input with input left or after its end");
      continue;
    }
    // As the one-shot call says it: bytes after the stream's end.
    const bool whole = given - decoder.trailing().size() == packed.size();
    outcome.status = status == Status::end_of_stream && !whole ? Status::trailing_data : status;
    outcome.bad_code = decoder.bad_code_value();
    return outcome;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingsBytes + 4) return 0;
  const Settings settings = settings_from(data);
  Pieces pieces{static_cast<std::uint32_t>(data[5] | data[6] << 8 | data[7] << 16 | data[8] << 24)};
  const std::uint8_t* plain = data + kSettingsBytes + 4;
  const std::size_t plain_size = size - kSettingsBytes - 4;

  const EncodeOutcome whole = encode_memory(plain, plain_size, settings);
  const Bytes packed = compress_in_pieces(plain, plain_size, settings, pieces);
  if (packed != whole.packed) fault("compressing in pieces gave other bytes");
  const DecodeOutcome restored = decompress_in_pieces(packed, settings, pieces);
  if (restored.status != Status::end_of_stream || restored.plain.size() != plain_size ||
      !std::equal(restored.plain.begin(), restored.plain.end(), plain)) {
    fault("restoring in pieces did not give the file");
  }

  // The same bytes as a packed file, most often a damaged one.
  const Bytes hostile(plain, plain + plain_size);
  const DecodeOutcome one_call = decode_memory(hostile.data(), hostile.size(), settings);
  const DecodeOutcome in_pieces = decompress_in_pieces(hostile, settings, pieces);
  check_ending(in_pieces);
  if (in_pieces.status != one_call.status || in_pieces.plain != one_call.plain ||
      in_pieces.bad_code != one_call.bad_code) {
    fault("decoding in pieces differs from one call");
  }
  return 0;
}
