// The streaming frame coders with the input and the output space cut into
// random pieces, on zero to four workers, in small blocks so that a frame
// holds many. The first bytes choose the coding (layout below), the rest is
// the plain file. Written piece by piece it must give compress_frame()'s bytes
// of one call, on any other number of workers, within the frame's bound and
// each coded block within its stream's; read back piece by piece it must give
// the file, and read as one frame of several bytes it must stop at its end.
//
// fuzz/run flags: -max_len=262144
// (room for several blocks of up to 64 KiB)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"

namespace {

using namespace alzw;
using namespace alzw::fuzz;

// The bytes before the plain file:
//   0      low nibble mod 10: 0 the settings of bytes 1-5, 1..9 that level's;
//          bit 4 auto_settings, bit 5 the plain size given as the size hint,
//          bit 6 the content size recorded, bit 7 lookahead
//   1-5    settings, as settings_from reads them
//   6-8    block size: 1 + (v >> s), v the little-endian value of bytes 6-7
//          and s the low nibble of byte 8, so sizes spread from 1 byte to
//          64 KiB
//   9      workers: low nibble mod 5 the encoder's, high nibble mod 5 the
//          decoder's (which also writes the one-call frame)
//   10-13  the seed of the piece sizes
constexpr std::size_t kChoiceBytes = 14;

// Every block costs its coder tables' setup (with auto_settings, one per
// candidate) whatever its size: past these counts the block size grows, so
// that one run stays in milliseconds.
constexpr std::size_t kMaxBlocks = 16;
constexpr std::size_t kMaxAutoBlocks = 3;

Bytes encode_in_pieces(std::span<const std::uint8_t> plain, const FrameOptions& options,
                       Pieces& pieces) {
  FrameEncoder encoder;
  if (encoder.start(options) != Status::ok) fault("the frame encoder did not start");
  Bytes frame;
  std::uint8_t space[4096];
  std::size_t taken = 0;
  while (taken < plain.size()) {
    const std::size_t n = std::min(pieces.next(), plain.size() - taken);
    InBuffer in{plain.data() + taken, n, 0};
    for (;;) {
      OutBuffer out{space, std::min(pieces.next(), sizeof space), 0};
      const Status status = encoder.compress(in, out);
      frame.insert(frame.end(), space, space + out.pos);
      if (status == Status::needs_input) break;
      if (status != Status::needs_output) fault("frame compress gave an unexpected status");
      if (out.pos != out.size) fault("frame compress needs output with room left");
    }
    if (in.pos != n) fault("frame compress left input behind");
    taken += n;
  }
  for (;;) {
    OutBuffer out{space, std::min(pieces.next(), sizeof space), 0};
    const Status status = encoder.finish(out);
    frame.insert(frame.end(), space, space + out.pos);
    if (status == Status::ok) break;
    if (status != Status::needs_output) fault("frame finish gave an unexpected status");
    if (out.pos != out.size) fault("frame finish needs output with room left");
  }
  if (encoder.plain_in() != plain.size() || encoder.frame_out() != frame.size()) {
    fault("the frame encoder's counters are not what it took and wrote");
  }
  return frame;
}

struct Restored {
  Bytes plain;
  Status status = Status::ok;
  std::size_t taken = 0;  // input bytes the decoder consumed
};

Restored decode_in_pieces(const Bytes& input, const FrameDecoderOptions& options, Pieces& pieces) {
  FrameDecoder decoder;
  if (decoder.start(options) != Status::ok) fault("the frame decoder did not start");
  Restored restored;
  std::uint8_t space[4096];
  for (;;) {
    const std::size_t n = std::min(pieces.next(), input.size() - restored.taken);
    const bool ended = restored.taken + n == input.size();
    InBuffer in{input.data() + restored.taken, n, 0};
    Status status;
    do {
      OutBuffer out{space, std::min(pieces.next(), sizeof space), 0};
      status = decoder.decompress(in, out, ended);
      restored.plain.insert(restored.plain.end(), space, space + out.pos);
      if (status == Status::needs_output && out.pos != out.size) {
        fault("frame decompress needs output with room left");
      }
    } while (status == Status::needs_output);
    restored.taken += in.pos;
    if (status == Status::needs_input) {
      if (ended || in.pos != n) fault("needs_input with input left or after its end");
      continue;
    }
    restored.status = status;
    if (status == Status::ok && decoder.plain_out() != restored.plain.size()) {
      fault("the frame decoder's count is not what it wrote");
    }
    return restored;
  }
}

// Every block within the block size, a coded one smaller than its bytes (or
// it would be stored) and within compress_bound; without auto_settings in the
// header's settings.
void check_blocks(const Bytes& frame, const FrameOptions& options) {
  FrameReader reader;
  std::size_t at = 0;
  Bytes none;
  while (!reader.done()) {
    const std::size_t n = reader.wanted();
    if (n > frame.size() - at) fault("the frame ends before its reader does");
    const Status status = reader.part() == FrameReader::Part::payload
                              ? reader.skip_payload()
                              : reader.take(std::span(frame).subspan(at, n), none);
    if (status != Status::ok) fault("the frame reader refused a written frame");
    at += n;
    if (reader.part() != FrameReader::Part::payload) continue;
    const BlockInfo& block = reader.block();
    if (block.plain_size == 0 || block.plain_size > options.header.block_size) {
      fault("a block is empty or larger than the block size");
    }
    if (!options.auto_settings && !(block.settings == options.header.settings)) {
      fault("a block without auto_settings has settings other than the header's");
    }
    if (block.kind == BlockKind::coded &&
        (block.packed_size >= block.plain_size ||
         block.packed_size > compress_bound(block.plain_size, block.settings))) {
      fault("a coded block is past its plain size or its stream's bound");
    }
  }
  if (at != frame.size()) fault("the frame reader stopped before the frame's end");
  // A small frame always records its plain size.
  const std::optional<std::uint64_t> recorded =
      reader.small_frame() ? std::optional<std::uint64_t>(reader.plain_size())
                           : options.header.content_size;
  if (reader.header().content_size != recorded ||
      (options.header.content_size && recorded != options.header.content_size)) {
    fault("the header's content size is not the one written");
  }
  const std::uint64_t full = options.header.block_size;
  if (reader.blocks() != (reader.plain_size() + full - 1) / full) {
    fault("the plain bytes are not cut into whole blocks");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes) return 0;
  const std::span<const std::uint8_t> plain(data + kChoiceBytes, size - kChoiceBytes);

  const int level = (data[0] & 15) % 10;
  FrameOptions options = level == 0 ? FrameOptions{} : level_options(level);
  if (level == 0) options.header.settings = settings_from(data + 1);
  const unsigned v = data[6] | data[7] << 8;
  options.header.block_size = 1 + (v >> (data[8] & 15));
  options.auto_settings = (data[0] & 0x10) != 0;
  const std::size_t most_blocks = options.auto_settings ? kMaxAutoBlocks : kMaxBlocks;
  options.header.block_size = std::max<std::uint32_t>(
      options.header.block_size,
      static_cast<std::uint32_t>((plain.size() + most_blocks - 1) / most_blocks));
  options.size_hint = (data[0] & 0x20) != 0 ? plain.size() : 0;
  if ((data[0] & 0x40) != 0) options.header.content_size = plain.size();
  options.lookahead = (data[0] & 0x80) != 0;
  options.workers = (data[9] & 15) % 5;
  const unsigned decoder_workers = (data[9] >> 4) % 5;
  Pieces pieces{static_cast<std::uint32_t>(data[10] | data[11] << 8 | data[12] << 16 |
                                           static_cast<std::uint32_t>(data[13]) << 24)};

  FrameOptions one_call_options = options;
  one_call_options.workers = decoder_workers;
  Bytes whole;
  const Status one_call = compress_frame(plain, one_call_options, whole);
  if (one_call != Status::ok) {
    // Only a header no coder takes is refused, and the same way by start().
    FrameEncoder encoder;
    if (one_call != Status::bad_settings || encoder.start(options) != one_call) {
      fault("a frame was refused, or refused otherwise by the encoder");
    }
    return 0;
  }

  const Bytes frame = encode_in_pieces(plain, options, pieces);
  if (frame != whole) fault("the frame written in pieces differs from one call");
  if (frame.size() > frame_bound(plain.size(), options.header))
    fault("the frame is past its bound");
  check_blocks(frame, options);

  const Restored restored = decode_in_pieces(frame, {decoder_workers, false}, pieces);
  if (restored.status != Status::ok || restored.taken != frame.size() ||
      !std::equal(restored.plain.begin(), restored.plain.end(), plain.begin(), plain.end())) {
    fault("restoring the frame in pieces did not give the file");
  }

  // A few bytes after the frame, at times the start of another one: one frame
  // is read and the rest left where it starts.
  Bytes followed = frame;
  const std::size_t extra = 1 + pieces.next() % 8;
  followed.insert(followed.end(), frame.begin(),
                  frame.begin() + static_cast<long>(std::min(extra, frame.size())));
  if ((pieces.next() & 1) != 0) followed.back() ^= 0x5A;
  const Restored single = decode_in_pieces(followed, {decoder_workers, true}, pieces);
  if (single.status != Status::ok || single.taken != frame.size() ||
      !std::equal(single.plain.begin(), single.plain.end(), plain.begin(), plain.end())) {
    fault("one frame of several did not end at its last byte");
  }
  return 0;
}
