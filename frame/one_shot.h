#pragma once

// The one-shot restore of a frame held whole in memory: its plain size is
// learnt by walking the headers first, so the bytes are restored straight
// into room of exactly that size and never held twice.

#include <cstddef>
#include <cstdint>
#include <span>

#include "alzw/alzw.h"

namespace alzw::frame {

// What the headers of the frames that are the whole of a buffer tell.
struct FrameWalk {
  // ok when every header, block header and trailer is sound and they agree
  // (payloads are passed over, so their damage is not seen); else the first
  // fault, as the frame decoder names it.
  Status status = Status::ok;
  std::uint64_t plain_size = 0;  // the plain sizes of the blocks walked before any fault
  FrameHeader header;            // the first frame's, when header_read
  bool header_read = false;
};

// Walks the frames one after another, restoring nothing.
FrameWalk walk_frames(std::span<const std::uint8_t> frames);

// Restores the frames into [dst, dst + capacity) once walked: the frame
// decoder's status, with `written` the bytes it wrote. When the room runs out,
// the walk's fault (needs_output when the walk was sound).
Status restore_walked(std::span<const std::uint8_t> frames, const FrameWalk& walk,
                      std::uint8_t* dst, std::size_t capacity, std::size_t& written);

}  // namespace alzw::frame
