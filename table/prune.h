#pragma once

#include <cstdint>

#include "table/string_table.h"

namespace alzw {

// Table pruning. A prune keeps the codes used more than keep_threshold times
// since their counts were last cleared, with every prefix they need, and
// renumbers them densely from 256.
//
// The scan visits codes from slot_count - 1 down and stops before a code once
// the new numbering has passed 2^keep_width; it clears the use count of every
// code it visits. Each kept root gets its number after the not-yet-carried
// members of its prefix chain, the shortest prefix first. Both variants visit,
// keep and number alike, so the two tables stay identical.
//
// Return the number of roots carried. With none, the table is unchanged but
// for the cleared counts, and keep_threshold is one lower (as an unsigned
// number, so 0 becomes 4294967295). Otherwise the entries are renumbered in
// place (and the encoder's hash rebuilt), next_free is the first new number,
// the width follows it and the table is no longer full. Neither allocates:
// the work space comes from setup.
std::uint32_t prune_encoder_table(StringTable& table);
std::uint32_t prune_decoder_table(StringTable& table);

}  // namespace alzw
