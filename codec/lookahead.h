#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "alzw/alzw.h"
#include "codec/piece_hook.h"

namespace alzw {

// Codes a whole input as one packed stream, choosing at each point which of
// the table's strings there to write by looking one string ahead: of the
// prefixes of the longest match, the one whose end starts the
// farthest-reaching next match. Every decoder restores the stream, as the
// format lets the encoder write any string in the table; only the choice
// differs from Encoder's, which always writes the longest match.
//
// Kept from one input to the next, it allocates its tables once for a width
// and then clears only what the last coding used, as Encoder does.
struct LookaheadEncoder {
  struct Coder;  // lookahead.cpp

  LookaheadEncoder() noexcept;
  ~LookaheadEncoder();
  LookaheadEncoder(LookaheadEncoder&&) noexcept;
  LookaheadEncoder& operator=(LookaheadEncoder&&) noexcept;

  // The whole of `plain` into out.dst from out.pos, which moves past it.
  // Returns ok; needs_output as soon as the stream would not fit in
  // out.size, when the coding stops and what it wrote is of no use; the
  // status of validate_wide(); or no_memory. `hook` is told the bytes coded
  // each time about kProgressPiece more are, and the rest at the end.
  Status encode(std::span<const std::uint8_t> plain, const Settings& settings, OutBuffer& out,
                PieceHook hook = {});

  std::unique_ptr<Coder> coder;
};

}  // namespace alzw
