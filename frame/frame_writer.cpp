#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"
#include "frame/frame_layout.h"
#include "frame/xxh64.h"

namespace alzw {

namespace frame {

// Fills 1 + 1 + 4 * 4 = 18 bytes. Signed fields travel as their two's complement bits, so -1 is
// written as 0xFFFFFFFF and read back as -1. max_width has one byte, and the writers here validate
// the settings before they get this far.
void put_settings(std::uint8_t* p, const Settings& s) {
  p[0] = s.adaptive ? 1 : 0;
  p[1] = static_cast<std::uint8_t>(s.max_width);
  put32(p + 2, s.keep_threshold);
  put32(p + 6, static_cast<std::uint32_t>(s.keep_width));
  put32(p + 10, static_cast<std::uint32_t>(s.check_interval));
  put32(p + 14, static_cast<std::uint32_t>(s.trigger_level));
}

// s is overwritten before it is validated, so after false it may hold refused values and must not
// be used.
bool get_settings(const std::uint8_t* p, Settings& s) {
  if (p[0] > 1) return false;
  s.adaptive = p[0] == 1;
  s.max_width = p[1];
  s.keep_threshold = get32(p + 2);
  s.keep_width = static_cast<std::int32_t>(get32(p + 6));
  s.check_interval = static_cast<std::int32_t>(get32(p + 10));
  s.trigger_level = static_cast<std::int32_t>(get32(p + 14));
  return s.validate_wide() == Status::ok;
}

}  // namespace frame

using namespace frame;

Status write_frame_header(const FrameHeader& header, std::vector<std::uint8_t>& out) {
  if (header.settings.validate_wide() != Status::ok) return Status::bad_settings;
  if (header.block_size == 0 || header.block_size > kMaxBlockSize) {
    return Status::bad_block_size;
  }
  std::uint8_t bytes[kFrameHeaderWithSize];
  for (int i = 0; i < 4; ++i) bytes[i] = kMagic[i];
  bytes[header_at::version] = kVersion;
  bytes[header_at::flags] = header.content_size ? kHasContentSize : 0;
  put_settings(bytes + header_at::settings, header.settings);
  put32(bytes + header_at::block_size, header.block_size);
  std::size_t n = header_at::content_size;
  if (header.content_size) {
    put64(bytes + n, *header.content_size);
    n += 8;
  }
  put32(bytes + n, header_check({bytes, n}));
  try {
    out.insert(out.end(), bytes, bytes + n + 4);
  } catch (...) {
    return Status::no_memory;
  }
  return Status::ok;
}

namespace {

// The plain check block of `plain` into kCheckBlockSize bytes at `p`.
void write_plain_check(std::span<const std::uint8_t> plain, std::uint8_t* p) {
  p[block_at::kind] = kPlainCheckKind;
  p[block_at::flags] = 0;
  put32(p + block_at::plain_size, 0);
  put32(p + block_at::packed_size, kPlainCheckSize);
  const std::size_t at = kBlockHeaderSize - 4;
  put32(p + at, header_check({p, at}));
  put32(p + kBlockHeaderSize, static_cast<std::uint32_t>(Xxh64::of(plain)));
}

// write_block_into with either coder: the lookahead's blocks are laid out
// as the encoder's.
template <typename Coder>
Status write_block_by(Coder& coder, std::span<const std::uint8_t> plain, const Settings& settings,
                      bool record_settings, std::uint8_t* room, std::size_t& written,
                      BlockInfo* info, PieceHook hook) {
  written = 0;
  if (settings.validate_wide() != Status::ok) return Status::bad_settings;
  if (plain.empty() || plain.size() > kMaxBlockSize) return Status::bad_block_size;
  // The payload is coded in place behind the header, whose length does not
  // depend on the payload; coding stops once it would not be smaller, and
  // then the block is stored.
  // The plain check goes first, then the block's header and payload.
  write_plain_check(plain, room);
  room += kCheckBlockSize;
  const std::size_t n = kBlockHeaderSize + (record_settings ? kSettingsSize : 0);
  std::size_t packed = 0;
  const Status coded = code_payload(coder, plain, settings, room + n, packed, hook);
  if (hook.stopped()) return Status::not_started;  // cancelled: nothing to write
  if (coded == Status::no_memory) return Status::no_memory;
  if (coded != Status::ok) return Status::bad_settings;
  // The one place a block falls back to being stored: incompressible bytes
  // grow by half at 24-bit codes; stored, they grow by the block header alone.
  const BlockInfo block{packed < plain.size() ? kCodedKind.kind : kStoredKind.kind,
                        static_cast<std::uint32_t>(plain.size()),
                        static_cast<std::uint32_t>(std::min(packed, plain.size())),
                        record_settings,
                        settings,
                        get32(room - kPlainCheckSize)};
  if (rules_for(block.kind)->stores_plain) std::memcpy(room + n, plain.data(), plain.size());

  std::uint8_t* head = room;
  head[block_at::kind] = static_cast<std::uint8_t>(block.kind);
  head[block_at::flags] = record_settings ? kOwnSettings : 0;
  put32(head + block_at::plain_size, block.plain_size);
  put32(head + block_at::packed_size, block.packed_size);
  if (record_settings) put_settings(head + block_at::settings, settings);
  const std::size_t at = n - 4;
  put32(head + at, header_check({head, at}));
  written = kCheckBlockSize + n + block.packed_size;
  if (info != nullptr) *info = block;
  return Status::ok;
}

// write_block_with with either coder.
template <typename Coder>
Status write_block_by(Coder& coder, std::span<const std::uint8_t> plain, const Settings& settings,
                      bool record_settings, BlockBytes& out, BlockInfo* info, PieceHook hook) {
  out.length = 0;
  if (settings.validate_wide() != Status::ok) return Status::bad_settings;
  if (plain.empty() || plain.size() > kMaxBlockSize) return Status::bad_block_size;
  if (!out.take(block_room_for(plain.size()))) return Status::no_memory;
  std::size_t written = 0;
  const Status status =
      write_block_by(coder, plain, settings, record_settings, out.data(), written, info, hook);
  out.length = written;
  return status;
}

}  // namespace

Status write_block(std::span<const std::uint8_t> plain, const Settings& settings,
                   bool record_settings, std::vector<std::uint8_t>& out, BlockInfo* info) {
  if (settings.validate_wide() != Status::ok) return Status::bad_settings;
  if (plain.empty() || plain.size() > kMaxBlockSize) return Status::bad_block_size;
  const std::size_t before = out.size();
  try {
    out.resize(before + block_room_for(plain.size()));
  } catch (...) {
    return Status::no_memory;
  }
  Encoder encoder;
  std::size_t written = 0;
  const Status status = write_block_into(encoder, plain, settings, record_settings,
                                         out.data() + before, written, info);
  out.resize(before + written);
  return status;
}

Status frame::write_block_into(Encoder& encoder, std::span<const std::uint8_t> plain,
                               const Settings& settings, bool record_settings, std::uint8_t* room,
                               std::size_t& written, BlockInfo* info) {
  return write_block_by(encoder, plain, settings, record_settings, room, written, info, {});
}

Status frame::write_block_with(Encoder& encoder, std::span<const std::uint8_t> plain,
                               const Settings& settings, bool record_settings, BlockBytes& out,
                               BlockInfo* info, PieceHook hook) {
  return write_block_by(encoder, plain, settings, record_settings, out, info, hook);
}

Status frame::write_block_with(LookaheadEncoder& lookahead, std::span<const std::uint8_t> plain,
                               const Settings& settings, bool record_settings, BlockBytes& out,
                               BlockInfo* info, PieceHook hook) {
  return write_block_by(lookahead, plain, settings, record_settings, out, info, hook);
}

Status frame::write_small_frame(const Settings& settings, const BlockInfo* info,
                                std::span<const std::uint8_t> block,
                                std::vector<std::uint8_t>& out) {
  const Settings& used = info != nullptr ? info->settings : settings;
  if (used.validate_wide() != Status::ok) return Status::bad_settings;
  if (info != nullptr && info->plain_size > kSmallMaxPlain) return Status::bad_block_size;
  std::uint8_t head[kFrameHeaderWithSize];
  for (int i = 0; i < 4; ++i) head[i] = kMagic[i];
  head[header_at::version] = kSmallVersion;
  head[header_at::flags] = 0;
  head[small_at::settings_code] = small_code(used);
  head[small_at::kind] = info != nullptr ? static_cast<std::uint8_t>(info->kind) : kEndKind;
  put16(head + small_at::plain_size, info != nullptr ? info->plain_size : 0);
  std::size_t n = small_at::rest;
  if (head[small_at::settings_code] == 0) {
    put_settings(head + n, used);
    n += kSettingsSize;
  }
  std::span<const std::uint8_t> payload;
  if (info != nullptr) {
    if (info->kind == BlockKind::coded) {
      put16(head + n, info->packed_size);
      n += 2;
    }
    put32(head + n, info->plain_check.value_or(0));
    n += kPlainCheckSize;
    // The block's payload, after its plain check and header.
    const std::size_t header = kBlockHeaderSize + (info->own_settings ? kSettingsSize : 0);
    payload = block.subspan(kCheckBlockSize + header, info->packed_size);
  }
  put32(head + n, header_check({head, n}));
  n += 4;
  try {
    out.insert(out.end(), head, head + n);
    out.insert(out.end(), payload.begin(), payload.end());
  } catch (...) {
    return Status::no_memory;
  }
  return Status::ok;
}

Status write_frame_trailer(std::uint64_t plain_size, std::uint64_t checksum,
                           std::vector<std::uint8_t>& out) {
  std::uint8_t bytes[kFrameTrailerSize];
  bytes[0] = kEndKind;
  bytes[1] = 0;
  put64(bytes + trailer_at::plain_size, plain_size);
  put64(bytes + trailer_at::checksum, checksum);
  try {
    out.insert(out.end(), bytes, bytes + sizeof bytes);
  } catch (...) {
    return Status::no_memory;
  }
  return Status::ok;
}

}  // namespace alzw
