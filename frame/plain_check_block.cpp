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

}  // namespace

const BlockKindRules kPlainCheckKindRules{
    static_cast<BlockKind>(kPlainCheckKind), "check", false, true, false, false, sizes_fit,
    // The reader takes the payload with the header.
    restore_nothing, begin_nothing, take_nothing, charge_nothing, true};

}  // namespace alzw::frame
