// The plain check (kind 0x80, doc/FRAME.md section 4): a skippable block
// before a coded or stored block, whose payload is the XXH64 of that block's
// plain bytes, so that a block restored on its own is verified. Readers
// before it pass over it as any skippable kind.

#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"
#include "frame/frame_layout.h"

namespace alzw::frame {

namespace {

bool sizes_fit(const BlockInfo& info) {
  return info.plain_size == 0 && info.packed_size == kPlainCheckSize;
}

// The reader takes its payload with its header, so nothing is restored.
Status restore(Decoder*, const BlockInfo&, std::span<const std::uint8_t>, std::size_t,
               std::vector<std::uint8_t>& plain) {
  plain.clear();
  return Status::ok;
}

void begin(BlockRestore& r) {
  r.plain->length = 0;
}

void take(BlockRestore&, std::span<const std::uint8_t>, bool) {}

std::uint64_t charge(const BlockInfo&, std::size_t, std::size_t, bool) {
  return 0;
}

}  // namespace

const BlockKindRules kPlainCheckKindRules{static_cast<BlockKind>(kPlainCheckKind),
                                          "check",
                                          false,
                                          true,
                                          false,
                                          false,
                                          sizes_fit,
                                          restore,
                                          begin,
                                          take,
                                          charge,
                                          true};

}  // namespace alzw::frame
