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

// The most bytes the tables of one encoder (a LookaheadEncoder with
// `lookahead`) take for a stream of at most `plain_size` bytes with `settings`
// (doc/LIBRARY.md, Memory per width).
std::uint64_t encoder_table_bytes(const Settings& settings, std::uint64_t plain_size,
                                  bool lookahead);

}  // namespace alzw
