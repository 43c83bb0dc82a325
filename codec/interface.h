#pragma once

// What the layers above the coders (frame/) use of them beyond alzw.h, and
// the one codec/ header they include: the lookahead encoder of the frame's
// lookahead blocks, the hook that tells a block's progress while it is coded,
// and the size of an encoder's tables, which the frame encoder's memory counts.

#include <cstdint>

#include "alzw/alzw.h"
#include "codec/lookahead.h"
#include "codec/piece_hook.h"

namespace alzw {

// The most one encoder's tables hold (doc/LIBRARY.md, Memory per width) for a
// stream of `plain_size` bytes (UINT64_MAX: of any length), which reaches
// encoder_reach(256, plain_size) codes at most; with `lookahead`, a
// LookaheadEncoder's. The one figure behind encoder_memory() and
// frame_encoder_memory(), and so the program's thread budget. Settings are
// taken as valid.
std::uint64_t encoder_table_bytes(const Settings& settings, std::uint64_t plain_size,
                                  bool lookahead);

}  // namespace alzw
