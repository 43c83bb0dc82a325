#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/encoder_hash.h"
#include "codec/history.h"
#include "codec/string_table.h"
#include "codec/zeroed_array.h"

namespace alzw {

// The work space of a prune, allocated with the table, so that a prune
// allocates nothing and cannot fail halfway. The new number of each carried
// code needs no array of its own: it is kept in the old entry itself while
// the prune numbers (see prune.cpp).
struct PruneSpace {
  ZeroedArray<std::uint32_t> carry_stack;  // a prefix chain on its way to be numbered
  ZeroedArray<std::uint32_t> carry_order;  // each new entry, packed prefix << 8 | byte
  ZeroedArray<std::uint64_t> carry_bits;   // a bit a code: the codes to carry, 0 between prunes

  // Arrays kept from an earlier coding need no clearing: the bits are 0
  // between prunes and the rest is scratch. The decoder's string spots need
  // none: they are carried in place (see prune.cpp).
  bool setup(std::size_t slot_count) {
    return carry_stack.keep_or_allocate(slot_count) && carry_order.keep_or_allocate(slot_count) &&
           carry_bits.keep_or_allocate((slot_count + 63) / 64);
  }
};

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
// place (and the encoder's hash rebuilt, or the decoder's string spots carried
// along), next_free is the first new number, the width follows it and the
// table is no longer full.
std::uint32_t prune_encoder_table(StringTable& table, PruneSpace& space, EncoderHash& hash);
std::uint32_t prune_decoder_table(StringTable& table, PruneSpace& space, StringSpot* spots);

}  // namespace alzw
