#include "frame/one_shot.h"

#include <algorithm>
#include <vector>

namespace alzw::frame {

FrameWalk walk_frames(std::span<const std::uint8_t> frames) {
  FrameWalk walk;
  std::size_t at = 0;
  std::vector<std::uint8_t> none;  // take() restores nothing outside a payload
  for (std::uint64_t frame = 0;; ++frame) {
    if (frame != 0 && at == frames.size()) return walk;
    FrameReader reader;
    std::uint64_t walked = 0;
    while (!reader.done()) {
      if (reader.part() == FrameReader::Part::payload) {
        if (reader.wanted() > frames.size() - at) {
          walk.status = Status::cut_short;
          return walk;
        }
        at += reader.wanted();
        walk.status = reader.skip_payload();
        if (walk.status != Status::ok) return walk;
        walk.plain_size += reader.plain_size() - walked;
        walked = reader.plain_size();
        continue;
      }
      const std::size_t n = std::min(reader.wanted(), frames.size() - at);
      walk.status = reader.take(frames.subspan(at, n), none);
      at += n;
      if (walk.status == Status::not_a_frame && frame != 0) {
        walk.status = Status::trailing_data;
      }
      if (walk.status != Status::ok) return walk;
      if (frame == 0 && !walk.header_read && reader.part() != FrameReader::Part::header) {
        walk.header = reader.header();
        walk.header_read = true;
      }
    }
  }
}

namespace {

// The walk saw every fault that leaves the sizes unknown; a sound walk with
// room of its size never runs out of it.
Status settled(Status decoded, const FrameWalk& walk) {
  if (decoded == Status::needs_output) {
    return walk.status == Status::ok ? Status::needs_output : walk.status;
  }
  if (decoded == Status::ok && walk.status != Status::ok) return walk.status;
  return decoded;
}

}  // namespace

Status restore_walked(std::span<const std::uint8_t> frames, const FrameWalk& walk,
                      std::uint8_t* dst, std::size_t capacity, std::size_t& written) {
  written = 0;
  FrameDecoder decoder;
  const Status status = decoder.start(FrameDecoderOptions{});
  if (status != Status::ok) return status;
  InBuffer in{frames.data(), frames.size(), 0};
  OutBuffer out{dst, capacity, 0};
  const Status decoded = decoder.decompress(in, out, true);
  written = out.pos;
  return settled(decoded, walk);
}

}  // namespace alzw::frame

namespace alzw {

Status decompress_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out,
                        FrameHeader* header) {
  // Room is filled a piece at a time as the frame restores, inside room
  // reserved once: a false size costs address space alone, never a copy.
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  out.clear();
  const frame::FrameWalk walk = frame::walk_frames(frame);
  if (header != nullptr && walk.header_read) *header = walk.header;
  if (walk.plain_size > out.max_size()) return Status::no_memory;
  const auto size = static_cast<std::size_t>(walk.plain_size);
  FrameDecoder decoder;
  Status decoded = decoder.start(FrameDecoderOptions{});
  if (decoded != Status::ok) return decoded;
  InBuffer in{frame.data(), frame.size(), 0};
  std::size_t filled = 0;
  try {
    out.reserve(size);
    do {
      out.resize(std::min(size, filled + kPiece));
      OutBuffer room{out.data(), out.size(), filled};
      decoded = decoder.decompress(in, room, true);
      filled = room.pos;
    } while (decoded == Status::needs_output && filled < size);
  } catch (...) {
    decoded = Status::no_memory;
  }
  out.resize(filled);
  return frame::settled(decoded, walk);
}

}  // namespace alzw
