#pragma once

// write_block and restore_block with a coder the caller keeps: the frame
// coders lend their jobs one from a shelf (coder_shelf.h), restarted block
// after block, so that a block costs no new tables.

#include <cstdint>
#include <span>
#include <vector>

#include "alzw/alzw.h"
#include "codec/interface.h"
#include "frame/block_bytes.h"
#include "frame/frame_layout.h"

namespace alzw::frame {

// The most bytes a block of `plain_size` bytes takes, its plain check and
// header included: a payload not smaller than the plain bytes is stored instead.
inline std::size_t block_room_for(std::size_t plain_size) {
  return kCheckBlockSize + kBlockHeaderWithSettings + plain_size;
}

// Writes the block, header and payload, at `room` (block_room_for bytes,
// whose untouched pages stay untouched past what is written): `written`
// bytes.
Status write_block_into(Encoder& encoder, std::span<const std::uint8_t> plain,
                        const Settings& settings, bool record_settings, std::uint8_t* room,
                        std::size_t& written, BlockInfo* info);

// The same into `out`'s bytes, replacing them, coded by either coder;
// `hook` is told the plain bytes as they are coded (see PieceHook).
Status write_block_with(Encoder& encoder, std::span<const std::uint8_t> plain,
                        const Settings& settings, bool record_settings, BlockBytes& out,
                        BlockInfo* info, PieceHook hook = {});
Status write_block_with(LookaheadEncoder& lookahead, std::span<const std::uint8_t> plain,
                        const Settings& settings, bool record_settings, BlockBytes& out,
                        BlockInfo* info, PieceHook hook = {});

// Appends the small frame (FRAME.md section 8) of an input that is at most
// one block of at most kSmallMaxPlain bytes: `block` is the block that
// write_block_with wrote of it, plain check first (empty: no block, and
// `settings` the frame's).
Status write_small_frame(const Settings& settings, const BlockInfo* info,
                         std::span<const std::uint8_t> block, std::vector<std::uint8_t>& out);

Status restore_block_with(Decoder& decoder, const BlockInfo& info,
                          std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& plain);

// The same as the payload arrives, piece after piece, straight into
// `plain`'s bytes (at once up to block_room(), then the whole plain size),
// so that the payload is never held: the bytes and the status are those of
// restore_block_with over the whole payload, however it is split. A failure
// is kept until the payload's last piece, whose status then tells it.
struct BlockKindRules;
struct BlockRestore {
  // `decoder` restores a coded block (null: none could be had, no_memory);
  // it and `plain` must outlive the restore.
  void begin(Decoder* decoder, const BlockInfo& info, BlockBytes& plain);
  // The next piece of the payload; `last` when it ends it.
  void take(std::span<const std::uint8_t> piece, bool last);
  // ok once the last piece restored the block whole; before, its failure so far.
  Status status() const { return failed; }

  Decoder* decoder = nullptr;
  const BlockKindRules* rules = nullptr;  // of info.kind (block_kind.h)
  BlockBytes* plain = nullptr;
  BlockInfo info;
  Status failed = Status::ok;
  std::size_t room = 0;    // of plain's bytes, given to the decoder
  std::size_t filled = 0;  // of plain's bytes
  bool beyond = false;     // the room is the whole block: a byte more shows a longer one
};

// The first room restore_block_with gives a coded block's bytes before it
// grows to the whole plain size: a payload claiming a large block costs
// memory only as it really restores.
inline std::size_t first_room(const BlockInfo& info) {
  const std::size_t guess = 4 * std::size_t{info.packed_size} + 4096;
  return guess < info.plain_size ? guess : info.plain_size;
}

// The same for BlockBytes, whose untouched pages cost nothing: a block up to
// kRoomAtOnce is restored into its final room.
inline std::size_t block_room(const BlockInfo& info) {
  const std::size_t first = first_room(info);
  const std::size_t at_once = first > kRoomAtOnce ? first : kRoomAtOnce;
  return at_once < info.plain_size ? at_once : info.plain_size;
}

}  // namespace alzw::frame
