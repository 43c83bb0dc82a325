#pragma once

// White-box: a string table with the prune's work space, the encoder's hash
// and the decoder's string spots, for the tests that build tables by hand.

#include <cstdint>

#include "alzw/alzw.h"
#include "codec/encoder_hash.h"
#include "codec/history.h"
#include "codec/progress_check.h"
#include "codec/prune.h"
#include "codec/string_table.h"
#include "codec/zeroed_array.h"

namespace alzw::test {

struct TableFixture {
  StringTable table;
  PruneSpace space;
  EncoderHash hash;
  ZeroedArray<StringSpot> spots;

  explicit TableFixture(const Settings& s) {
    table.setup(s);
    const auto n = static_cast<std::size_t>(table.slot_count);
    space.setup(n);
    // The hash alone, as in the adaptive runs, the ones that prune.
    hash.setup(s.max_width, table.slot_count, DirectCells::none);
    spots.allocate(n);
    for (std::size_t code = 0; code < 256; ++code) spots[code].length = 1;
  }

  TableState& state() { return table.state; }
  std::uint32_t prune_decoder() { return prune_decoder_table(table, space, spots.data()); }
  std::uint32_t prune_encoder() { return prune_encoder_table(table, space, hash); }
  std::int32_t find_code(std::uint32_t prefix, std::uint8_t byte) const {
    return hash.find_code(table, prefix, byte);
  }
  PruneTarget decoder_target() { return PruneTarget{&space, nullptr, spots.data()}; }
};

}  // namespace alzw::test
