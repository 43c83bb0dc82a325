#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "alzw/alzw.h"

namespace alzw {

// Codes the whole of `plain` as one packed stream into `packed` (replacing
// its contents), choosing at each point which of the table's strings there
// to write by looking one string ahead: of the prefixes of the longest
// match, the one whose end starts the farthest-reaching next match. Every
// decoder restores the stream, as the format lets the encoder write any
// string in the table; only the choice differs from Encoder's, which always
// writes the longest match. Returns ok, the status of validate_wide(), or
// no_memory.
Status encode_lookahead(std::span<const std::uint8_t> plain, const Settings& settings,
                        std::vector<std::uint8_t>& packed);

}  // namespace alzw
