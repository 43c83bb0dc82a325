#pragma once

// What a block kind is, as one record: the frame reader asks it whether a
// block header's sizes fit, and the decoders restore through it, so that a
// kind is added in one file of its own (stored_block.cpp, coded_block.cpp,
// skipped_block.cpp) and one row of the table (block_kinds.cpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_coders.h"

namespace alzw::frame {

struct BlockKindRules {
  BlockKind kind;
  const char* name;  // as `alzw -l -v` lists it
  // The flags byte is the frame's (bit 0: own settings) rather than the
  // kind's own, which leaves the header at kBlockHeaderSize.
  bool reads_flags;
  bool restores_nothing;  // passed over: no slot, no plain bytes
  bool stores_plain;      // the payload is the plain bytes (a stored block)
  bool uses_decoder;      // restoring borrows a Decoder of the block's width

  // Whether a block header's plain and packed sizes are ones of this kind.
  bool (*sizes_fit)(const BlockInfo& info);
  // The first `count` plain bytes (count >= plain_size: the whole block,
  // which must then end exactly) into `plain`, replacing it.
  Status (*restore)(Decoder* decoder, const BlockInfo& info, std::span<const std::uint8_t> payload,
                    std::size_t count, std::vector<std::uint8_t>& plain);
  // BlockRestore's begin() and take() for this kind.
  void (*begin)(BlockRestore& restore);
  void (*take)(BlockRestore& restore, std::span<const std::uint8_t> piece, bool last);
  // The most a slot holds while it restores the block, given the rooms
  // its payload and restored bytes already have (`streamed`: no payload is
  // gathered), the decoder's tables included.
  std::uint64_t (*charge)(const BlockInfo& info, std::size_t payload_room,
                          std::size_t restored_room, bool streamed);
  // The plain check: its payload is read with its header, as the next
  // block's plain_check, and it is no block of its own.
  bool checks_next = false;
};

extern const BlockKindRules kStoredKind;
extern const BlockKindRules kCodedKind;
extern const BlockKindRules kSkippedKind;
// The parts of a kind whose payload restores no bytes (the skipped kinds and
// the plain check), which both use.
Status restore_nothing(Decoder*, const BlockInfo&, std::span<const std::uint8_t>, std::size_t,
                       std::vector<std::uint8_t>& plain);
void begin_nothing(BlockRestore& r);
void take_nothing(BlockRestore&, std::span<const std::uint8_t>, bool);
std::uint64_t charge_nothing(const BlockInfo&, std::size_t, std::size_t, bool);
extern const BlockKindRules kPlainCheckKindRules;

// The rules of `kind`; null for a kind below kFirstSkippableKind that this
// reader does not know (the frame is unsupported).
const BlockKindRules* rules_for(BlockKind kind);

// The coded kind's payload, coded into room[0, plain.size()) by either
// coder a piece at a time, each told to `hook`; stops as soon as it would
// not be smaller than the plain bytes: then `packed` is plain.size().
Status code_payload(Encoder& encoder, std::span<const std::uint8_t> plain, const Settings& settings,
                    std::uint8_t* room, std::size_t& packed, PieceHook hook);
Status code_payload(LookaheadEncoder& lookahead, std::span<const std::uint8_t> plain,
                    const Settings& settings, std::uint8_t* room, std::size_t& packed,
                    PieceHook hook);

}  // namespace alzw::frame
