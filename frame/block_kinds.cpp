// The table of block kinds, and the restore calls that dispatch through it.

#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"
#include "frame/frame_layout.h"

namespace alzw::frame {

namespace {

// One row per kind this reader knows; any other from kFirstSkippableKind on is skipped.
const BlockKindRules* const kKinds[] = {&kCodedKind, &kStoredKind, &kPlainCheckKindRules};

}  // namespace

const BlockKindRules* rules_for(BlockKind kind) {
  for (const BlockKindRules* rules : kKinds) {
    if (rules->kind == kind) return rules;
  }
  return skippable(kind) ? &kSkippedKind : nullptr;
}

Status restore_block_with(Decoder& decoder, const BlockInfo& block,
                          std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain) {
  plain.clear();
  const BlockKindRules* rules = rules_for(block.kind);
  if (rules == nullptr) return Status::unsupported;
  if (!rules->restores_nothing && (block.plain_size == 0 || block.plain_size > kMaxBlockSize)) {
    return Status::bad_block;
  }
  const Status status = rules->restore(&decoder, block, bytes, block.plain_size, plain);
  if (status == Status::ok && !plain_check_holds(block, plain)) return Status::bad_block;
  return status;
}

void BlockRestore::begin(Decoder* coder, const BlockInfo& block, BlockBytes& bytes) {
  decoder = coder;
  plain = &bytes;
  info = block;
  failed = Status::ok;
  filled = 0;
  beyond = false;
  plain->length = 0;
  rules = rules_for(block.kind);
  if (rules == nullptr) {
    failed = Status::unsupported;
  } else if (!rules->restores_nothing &&
             (block.plain_size == 0 || block.plain_size > kMaxBlockSize)) {
    failed = Status::bad_block;
  } else {
    rules->begin(*this);
  }
}

void BlockRestore::take(std::span<const std::uint8_t> piece, bool last) {
  // The rest of a failed payload passes unread.
  if (failed != Status::ok) return;
  rules->take(*this, piece, last);
  if (last && failed == Status::ok && !plain_check_holds(info, plain->view())) {
    failed = Status::bad_block;
  }
}

}  // namespace alzw::frame

namespace alzw {

const char* kind_name(BlockKind kind) {
  const frame::BlockKindRules* rules = frame::rules_for(kind);
  return rules != nullptr ? rules->name : "unknown";
}

Status restore_block(const BlockInfo& info, std::span<const std::uint8_t> payload,
                     std::vector<std::uint8_t>& plain) {
  Decoder decoder;
  return frame::restore_block_with(decoder, info, payload, plain);
}

Status restore_block_start(const BlockInfo& info, std::span<const std::uint8_t> payload,
                           std::size_t count, std::vector<std::uint8_t>& plain) {
  plain.clear();
  const frame::BlockKindRules* rules = frame::rules_for(info.kind);
  if (rules == nullptr) return Status::unsupported;
  if (rules->restores_nothing) return Status::ok;
  if (info.plain_size == 0 || info.plain_size > kMaxBlockSize) return Status::bad_block;
  // A block with a plain check is restored whole, so that its start is verified too.
  if (count >= info.plain_size || info.plain_check) {
    const Status status = restore_block(info, payload, plain);
    if (status == Status::ok && count < plain.size()) plain.resize(count);
    return status;
  }
  Decoder decoder;
  return rules->restore(&decoder, info, payload, count, plain);
}

}  // namespace alzw
