// A block of a kind from kFirstSkippableKind on that this reader does not
// know (doc/FRAME.md section 7): its header is checked, its payload passed
// over unread, and it restores nothing.

#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"

namespace alzw::frame {

namespace {

// It holds no plain bytes, so the frame's sums stay those of the others.
bool sizes_fit(const BlockInfo& info) {
  return info.plain_size == 0;
}

}  // namespace

Status restore_nothing(Decoder*, const BlockInfo&, std::span<const std::uint8_t>, std::size_t,
                       std::vector<std::uint8_t>& plain) {
  plain.clear();
  return Status::ok;
}

void begin_nothing(BlockRestore& r) {
  r.plain->length = 0;
}

void take_nothing(BlockRestore&, std::span<const std::uint8_t>, bool) {}

std::uint64_t charge_nothing(const BlockInfo&, std::size_t, std::size_t, bool) {
  return 0;
}

// Its kind byte is whichever the block has; this is the skippable kinds' first.
const BlockKindRules kSkippedKind{static_cast<BlockKind>(kFirstSkippableKind),
                                  "skipped",
                                  false,
                                  true,
                                  false,
                                  false,
                                  sizes_fit,
                                  restore_nothing,
                                  begin_nothing,
                                  take_nothing,
                                  charge_nothing};

}  // namespace alzw::frame
