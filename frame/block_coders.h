#pragma once

// write_block and restore_block with a coder the caller keeps: the frame
// coders give each slot of their window one, restarted block after block, so
// that a block costs no new tables.

#include <cstdint>
#include <span>
#include <vector>

#include "alzw/alzw.h"

namespace alzw::frame {

FrameStatus write_block_with(Encoder& encoder, std::span<const std::uint8_t> plain,
                             const Settings& settings, bool record_settings,
                             std::vector<std::uint8_t>& out, BlockInfo* info);

FrameStatus restore_block_with(Decoder& decoder, const BlockInfo& info,
                               std::span<const std::uint8_t> payload,
                               std::vector<std::uint8_t>& plain);

// The first room restore_block_with gives a coded block's bytes before it
// grows to the whole plain size: a payload claiming a large block costs
// memory only as it really restores.
inline std::size_t first_room(const BlockInfo& info) {
  const std::size_t guess = 4 * std::size_t{info.packed_size} + 4096;
  return guess < info.plain_size ? guess : info.plain_size;
}

}  // namespace alzw::frame
