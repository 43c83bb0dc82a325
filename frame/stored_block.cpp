// The stored block (kind 2): its payload is the plain bytes themselves, for
// a block whose coded stream would not be smaller.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"

namespace alzw::frame {

namespace {

bool sizes_fit(const BlockInfo& info) {
  return info.packed_size == info.plain_size;
}

Status restore(Decoder*, const BlockInfo& block, std::span<const std::uint8_t> bytes,
               std::size_t count, std::vector<std::uint8_t>& plain) {
  if (bytes.size() != block.plain_size) return Status::bad_block;
  const std::size_t n = std::min<std::size_t>(count, bytes.size());
  try {
    plain.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  } catch (...) {
    return Status::no_memory;
  }
  return Status::ok;
}

void begin(BlockRestore& r) {
  if (r.info.packed_size != r.info.plain_size) {
    r.failed = Status::bad_block;
  } else if (!r.plain->take(r.info.plain_size)) {
    r.failed = Status::no_memory;
  }
  r.plain->length = 0;
}

void take(BlockRestore& r, std::span<const std::uint8_t> piece, bool last) {
  if (!piece.empty()) std::memcpy(r.plain->data() + r.filled, piece.data(), piece.size());
  r.filled += piece.size();
  if (last) r.plain->length = r.filled;
}

// The payload as it arrives (none when streamed: it goes straight into the
// restored bytes), and the restored bytes.
std::uint64_t charge(const BlockInfo& block, std::size_t payload_room, std::size_t restored_room,
                     bool streamed) {
  if (streamed) return std::max<std::uint64_t>(restored_room, block.plain_size);
  const std::uint64_t packed = block.packed_size;
  const std::uint64_t payload = packed > kRoomAtOnce ? packed + packed / 2 : packed;
  return std::max<std::uint64_t>(payload_room, payload) + restored_room;
}

}  // namespace

const BlockKindRules kStoredKind{BlockKind::stored, "stored", true,  false, true,  false,
                                 sizes_fit,         restore,  begin, take,  charge};

}  // namespace alzw::frame
