#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/encoder_hash.h"
#include "codec/history.h"
#include "codec/string_table.h"
#include "codec/zeroed_array.h"

namespace alzw {

// The work space of a prune, allocated with the table, so that a prune
// allocates nothing and cannot fail halfway.
struct PruneSpace {
  // The new number of each old code carried by this prune, in the low
  // code_bits, tagged with the prune above them: a value below carry_tag is
  // from an earlier prune, so the map is cleared only when the tags run out.
  ZeroedArray<std::uint32_t> carry_map;
  ZeroedArray<std::uint32_t> carry_stack;  // a prefix chain on its way to be numbered
  ZeroedArray<std::uint32_t> carry_order;  // each new entry, packed prefix << 8 | byte
  ZeroedArray<std::uint32_t> carry_moved;  // the decoder's: each new entry's string position
  ZeroedArray<std::uint64_t> carry_bits;   // a bit a code: the codes to carry, 0 between prunes
  std::uint32_t carry_tag = 0;
  int code_bits = 16;  // 16, or max_width above it
  std::uint32_t code_mask() const { return (1u << code_bits) - 1u; }

  // A fresh tag for the next prune: once in 65535 prunes up to 16-bit codes,
  // once in 255 at 24 bits, the tags run out and the map is cleared.
  std::uint32_t next_tag() {
    if (carry_tag == ~code_mask()) {
      carry_map.clear();
      carry_tag = 0;
    }
    carry_tag += code_mask() + 1u;
    return carry_tag;
  }

  // Arrays kept from an earlier coding need no clearing: the map is tagged,
  // the bits are 0 between prunes and the rest is scratch. A map kept is
  // one of the same size, so of the same code_bits, and its tags stay valid.
  bool setup(std::size_t slot_count, int max_width) {
    if (carry_map.size() != slot_count) carry_tag = 0;
    code_bits = max_width > 16 ? max_width : 16;
    return carry_map.keep_or_allocate(slot_count) && carry_stack.keep_or_allocate(slot_count) &&
           carry_order.keep_or_allocate(slot_count) && carry_moved.keep_or_allocate(slot_count) &&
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
