#pragma once

#include <cstdint>

#include "alzw/alzw.h"

namespace alzw {

// The most one encoder's tables hold (doc/LIBRARY.md, Memory per width) for a
// stream of `plain_size` bytes (UINT64_MAX: of any length), which reaches
// encoder_reach(256, plain_size) codes at most; with `lookahead`, a
// LookaheadEncoder's. The one figure behind encoder_memory() and
// frame_encoder_memory(), and so the program's thread budget. Settings are
// taken as valid.
std::uint64_t encoder_tables(const Settings& settings, std::uint64_t plain_size, bool lookahead);

}  // namespace alzw
