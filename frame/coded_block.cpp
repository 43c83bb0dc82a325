// The coded block (kind 1): its payload is exactly the headerless stream of
// its plain bytes, smaller than them, coded and restored by the coders.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "codec/interface.h"
#include "frame/block_kind.h"

namespace alzw::frame {

namespace {

bool sizes_fit(const BlockInfo& info) {
  return info.packed_size < info.plain_size;
}

// `packed`, the stream's size, sizes the decoder's tables.
Status start_for(Decoder& decoder, const BlockInfo& block, std::size_t packed) {
  const Status started = decoder.start(block.settings, packed);
  if (started == Status::ok) return Status::ok;
  return started == Status::no_memory ? Status::no_memory : Status::bad_block;
}

// A coded payload is exactly its stream: it restored exactly `size` bytes,
// its end code and all of its padding are in it, and not one byte follows
// them. `in` held the payload's last bytes, given with the input's end.
bool ends_exactly(const Decoder& decoder, Status status, const InBuffer& in, std::size_t filled,
                  std::size_t size) {
  return filled == size && status == Status::end_of_stream && in.pos == in.size &&
         decoder.trailing().empty() && decoder.missing_padding() == 0;
}

Status restore(Decoder* decoder, const BlockInfo& block, std::span<const std::uint8_t> bytes,
               std::size_t count, std::vector<std::uint8_t>& plain) {
  if (decoder == nullptr) return Status::no_memory;
  const bool whole = count >= block.plain_size;
  const Status started = start_for(*decoder, block, whole ? block.packed_size : bytes.size());
  if (started != Status::ok) return started;
  InBuffer in{bytes.data(), bytes.size(), 0};
  if (!whole) {
    try {
      plain.resize(count);
    } catch (...) {
      return Status::no_memory;
    }
    OutBuffer out{plain.data(), plain.size(), 0};
    decoder->decompress(in, out, true);
    // The decoder stops when the room is full, or earlier where the stream ends or breaks.
    if (out.pos == count) return Status::ok;
    plain.clear();
    return Status::bad_block;
  }
  // The room starts small and then takes the whole plain size at once, so
  // that a small payload claiming a large block costs no large allocation,
  // and a large block is copied at most once.
  const std::size_t size = block.plain_size;
  std::size_t room = first_room(block);
  std::size_t filled = 0;
  Status status;
  for (;;) {
    try {
      plain.resize(room);
    } catch (...) {
      plain.clear();
      return Status::no_memory;
    }
    OutBuffer out{plain.data(), plain.size(), filled};
    status = decoder->decompress(in, out, true);
    filled = out.pos;
    if (status != Status::needs_output || room == size) break;
    room = size;
  }
  // One byte of room beyond the block shows a longer stream.
  std::uint8_t spare = 0;
  OutBuffer beyond{&spare, 1, 0};
  if (status == Status::needs_output) status = decoder->decompress(in, beyond, true);
  if (beyond.pos != 0 || !ends_exactly(*decoder, status, in, filled, size)) {
    plain.clear();
    return Status::bad_block;
  }
  return Status::ok;
}

void begin(BlockRestore& r) {
  if (r.decoder == nullptr) {
    r.failed = Status::no_memory;
    return;
  }
  r.failed = start_for(*r.decoder, r.info, r.info.packed_size);
  if (r.failed != Status::ok) return;
  // The decoder writes straight into the room; a block larger than the
  // first room is copied once, as it grows to the whole size.
  r.room = block_room(r.info);
  if (!r.plain->take(r.room)) r.failed = Status::no_memory;
  r.plain->length = 0;
}

void take(BlockRestore& r, std::span<const std::uint8_t> piece, bool last) {
  const std::size_t size = r.info.plain_size;
  InBuffer in{piece.data(), piece.size(), 0};
  Status status;
  for (;;) {
    if (r.beyond) {
      std::uint8_t spare = 0;
      OutBuffer out{&spare, 1, 0};
      status = r.decoder->decompress(in, out, last);
      if (out.pos != 0) status = Status::bad_code;
      break;
    }
    // The whole block's room takes the overrun too; a stream that restores
    // into it is longer than the block, which ends_exactly() refuses.
    OutBuffer out{r.plain->data(), r.room == size ? size + kOverrun : r.room, r.filled};
    status = r.decoder->decompress(in, out, last);
    r.filled = out.pos;
    if (status != Status::needs_output) break;
    if (r.room == size) {
      r.beyond = true;
      continue;
    }
    r.room = size;
    r.plain->length = r.filled;
    if (!r.plain->grow(r.room)) {
      r.failed = Status::no_memory;
      r.plain->length = 0;
      return;
    }
  }
  if (status == Status::needs_input && !last) return;
  const bool exact = last && ends_exactly(*r.decoder, status, in, r.filled, size);
  if (!exact) r.failed = Status::bad_block;
  r.plain->length = exact ? r.filled : 0;
}

// The payload as it grows past its first room (none when streamed), the
// restored bytes with their first room, and the decoder's tables for the
// codes the payload can reach.
std::uint64_t charge(const BlockInfo& block, std::size_t payload_room, std::size_t restored_room,
                     bool streamed) {
  const std::uint64_t packed = block.packed_size;
  const std::uint64_t payload = packed > kRoomAtOnce ? packed + packed / 2 : packed;
  std::uint64_t held = streamed ? 0 : std::max<std::uint64_t>(payload_room, payload);
  const std::uint64_t plain = block.plain_size;
  const std::uint64_t first = block_room(block);
  held += std::max<std::uint64_t>(restored_room, plain) + (first < plain ? first : 0);
  return held + decoder_memory(block.settings, block.packed_size);
}

// Codes `plain` into room[0, plain.size()) by `code(out)`, stopping as soon
// as it would not fit: then `packed` is plain.size().
template <typename Code>
Status code_within(std::span<const std::uint8_t> plain, std::uint8_t* room, std::size_t& packed,
                   Code code) {
  OutBuffer out{room, plain.size(), 0};
  const Status status = code(out);
  packed = status == Status::needs_output ? plain.size() : out.pos;
  return status == Status::needs_output ? Status::ok : status;
}

}  // namespace

const BlockKindRules kCodedKind{BlockKind::coded, "coded", true,  false, false, true,
                                sizes_fit,        restore, begin, take,  charge};

// The input goes to the encoder a piece at a time, each told to `hook` once
// coded: any split gives the same bytes.
Status code_payload(Encoder& encoder, std::span<const std::uint8_t> plain, const Settings& settings,
                    std::uint8_t* room, std::size_t& packed, PieceHook hook) {
  return code_within(plain, room, packed, [&](OutBuffer& out) {
    const Status started = encoder.start(settings, plain.size());
    if (started != Status::ok) return started;
    for (std::size_t at = 0; at < plain.size(); at += kProgressPiece) {
      const std::size_t n = std::min(kProgressPiece, plain.size() - at);
      InBuffer in{plain.data() + at, n, 0};
      const Status status = encoder.compress(in, out);
      if (status == Status::needs_output) return status;
      hook(n);
      if (hook.stopped()) return Status::needs_output;
    }
    return encoder.finish(out);
  });
}

Status code_payload(LookaheadEncoder& lookahead, std::span<const std::uint8_t> plain,
                    const Settings& settings, std::uint8_t* room, std::size_t& packed,
                    PieceHook hook) {
  return code_within(plain, room, packed,
                     [&](OutBuffer& out) { return lookahead.encode(plain, settings, out, hook); });
}

}  // namespace alzw::frame
