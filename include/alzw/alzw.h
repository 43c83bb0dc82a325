#pragma once

// alzw: LZW coding with variable-width codes (9 up to 16 bits, or up to 24
// in frames and the coders) and an optional adaptive mode that prunes the
// string table when the ratio worsens. This header brings in the whole
// interface, in the order a new user needs it:
//
//   alzw/version.h       the library's version
//   alzw/status.h        the one Status every call returns, and describe()
//   alzw/settings.h      the six coding settings
//   alzw/buffers.h       the caller's buffers of the streaming calls
//   alzw/frame.h         the self-describing frame: levels, whole frames in
//                        memory, and the streaming FrameEncoder and FrameDecoder
//   alzw/frame_blocks.h  a frame block by block: its reader, writers and checksum
//   alzw/stream.h        the raw layer: the headerless stream, whose decoder
//                        must be given the settings it was packed with
//
// Nothing here prints, throws or keeps global state, so any number of coders
// may run at once on separate threads (one coder is used by one thread at a
// time). A coder starts threads of its own only when set_threads() or its
// workers ask for them, and ends them when it is destroyed.
//
//   std::vector<std::uint8_t> packed, restored;
//   if (alzw::compress_frame(data, alzw::level_options(alzw::kDefaultLevel), packed) !=
//       alzw::Status::ok) ...;  // no memory
//   const alzw::Status status = alzw::decompress_frame(packed, restored);
//   if (status != alzw::Status::ok) ...;  // describe(status, alzw::Source::frame) says why
//
// What these headers declare is the shared library's API; the library hides the rest.

#include "alzw/buffers.h"
#include "alzw/frame.h"
#include "alzw/frame_blocks.h"
#include "alzw/settings.h"
#include "alzw/status.h"
#include "alzw/stream.h"
#include "alzw/version.h"
