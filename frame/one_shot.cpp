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
          walk.status = FrameStatus::cut_short;
          return walk;
        }
        at += reader.wanted();
        walk.status = reader.skip_payload();
        if (walk.status != FrameStatus::ok) return walk;
        walk.plain_size += reader.plain_size() - walked;
        walked = reader.plain_size();
        continue;
      }
      const std::size_t n = std::min(reader.wanted(), frames.size() - at);
      walk.status = reader.take(frames.subspan(at, n), none);
      at += n;
      if (walk.status == FrameStatus::not_a_frame && frame != 0) {
        walk.status = FrameStatus::trailing_data;
      }
      if (walk.status != FrameStatus::ok) return walk;
      if (frame == 0 && !walk.header_read && reader.part() != FrameReader::Part::header) {
        walk.header = reader.header();
        walk.header_read = true;
      }
    }
  }
}

FrameStatus restore_walked(std::span<const std::uint8_t> frames, const FrameWalk& walk,
                           std::uint8_t* dst, std::size_t capacity, std::size_t& written) {
  written = 0;
  FrameDecoder decoder;
  FrameStatus status = decoder.start(FrameDecoderOptions{});
  if (status != FrameStatus::ok) return status;
  InBuffer in{frames.data(), frames.size(), 0};
  OutBuffer out{dst, capacity, 0};
  status = decoder.decompress(in, out, true);
  written = out.pos;
  // The walk saw every fault that leaves the sizes unknown; a sound walk with
  // room of its size never runs out of it.
  if (status == FrameStatus::needs_output)
    return walk.status == FrameStatus::ok ? FrameStatus::needs_output : walk.status;
  if (status == FrameStatus::ok && walk.status != FrameStatus::ok) return walk.status;
  return status;
}

}  // namespace alzw::frame

namespace alzw {

FrameStatus decompress_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out,
                             FrameHeader* header) {
  out.clear();
  const frame::FrameWalk walk = frame::walk_frames(frame);
  if (header != nullptr && walk.header_read) *header = walk.header;
  if (walk.plain_size > out.max_size()) return FrameStatus::no_memory;
  try {
    out.resize(static_cast<std::size_t>(walk.plain_size));
  } catch (...) {
    return FrameStatus::no_memory;
  }
  std::size_t written = 0;
  const FrameStatus status = frame::restore_walked(frame, walk, out.data(), out.size(), written);
  out.resize(written);
  return status;
}

}  // namespace alzw
