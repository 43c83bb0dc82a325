#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"
#include "frame/frame_layout.h"

namespace alzw {

namespace frame {

void put_settings(std::uint8_t* p, const Settings& s) {
  p[0] = s.adaptive ? 1 : 0;
  p[1] = static_cast<std::uint8_t>(s.max_width);
  put32(p + 2, s.keep_threshold);
  put32(p + 6, static_cast<std::uint32_t>(s.keep_width));
  put32(p + 10, static_cast<std::uint32_t>(s.check_interval));
  put32(p + 14, static_cast<std::uint32_t>(s.trigger_level));
}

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

FrameStatus write_frame_header(const FrameHeader& header, std::vector<std::uint8_t>& out) {
  if (header.settings.validate_wide() != Status::ok) return FrameStatus::bad_settings;
  if (header.block_size == 0 || header.block_size > kMaxBlockSize) {
    return FrameStatus::bad_block_size;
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
    return FrameStatus::no_memory;
  }
  return FrameStatus::ok;
}

namespace {

// write_block_into with either coder: the lookahead's blocks are laid out
// as the encoder's.
template <typename Coder>
FrameStatus write_block_by(Coder& coder, std::span<const std::uint8_t> plain,
                           const Settings& settings, bool record_settings, std::uint8_t* room,
                           std::size_t& written, BlockInfo* info, PieceHook hook) {
  written = 0;
  if (settings.validate_wide() != Status::ok) return FrameStatus::bad_settings;
  if (plain.empty() || plain.size() > kMaxBlockSize) return FrameStatus::bad_block_size;
  // The payload is coded in place behind the header, whose length does not
  // depend on the payload; coding stops once it would not be smaller, and
  // then the block is stored.
  const std::size_t n = kBlockHeaderSize + (record_settings ? kSettingsSize : 0);
  std::size_t packed = 0;
  const Status coded = code_payload(coder, plain, settings, room + n, packed, hook);
  if (hook.stopped()) return FrameStatus::not_started;  // cancelled: nothing to write
  if (coded == Status::no_memory) return FrameStatus::no_memory;
  if (coded != Status::ok) return FrameStatus::bad_settings;
  // The one place a block falls back to being stored: incompressible bytes
  // grow by half at 24-bit codes; stored, they grow by the block header alone.
  const BlockInfo block{packed < plain.size() ? kCodedKind.kind : kStoredKind.kind,
                        static_cast<std::uint32_t>(plain.size()),
                        static_cast<std::uint32_t>(std::min(packed, plain.size())), record_settings,
                        settings};
  if (rules_for(block.kind)->stores_plain) std::memcpy(room + n, plain.data(), plain.size());

  std::uint8_t* head = room;
  head[block_at::kind] = static_cast<std::uint8_t>(block.kind);
  head[block_at::flags] = record_settings ? kOwnSettings : 0;
  put32(head + block_at::plain_size, block.plain_size);
  put32(head + block_at::packed_size, block.packed_size);
  if (record_settings) put_settings(head + block_at::settings, settings);
  const std::size_t at = n - 4;
  put32(head + at, header_check({head, at}));
  written = n + block.packed_size;
  if (info != nullptr) *info = block;
  return FrameStatus::ok;
}

// write_block_with with either coder.
template <typename Coder>
FrameStatus write_block_by(Coder& coder, std::span<const std::uint8_t> plain,
                           const Settings& settings, bool record_settings, BlockBytes& out,
                           BlockInfo* info, PieceHook hook) {
  out.length = 0;
  if (settings.validate_wide() != Status::ok) return FrameStatus::bad_settings;
  if (plain.empty() || plain.size() > kMaxBlockSize) return FrameStatus::bad_block_size;
  if (!out.take(block_room_for(plain.size()))) return FrameStatus::no_memory;
  std::size_t written = 0;
  const FrameStatus status =
      write_block_by(coder, plain, settings, record_settings, out.data(), written, info, hook);
  out.length = written;
  return status;
}

}  // namespace

FrameStatus write_block(std::span<const std::uint8_t> plain, const Settings& settings,
                        bool record_settings, std::vector<std::uint8_t>& out, BlockInfo* info) {
  if (settings.validate_wide() != Status::ok) return FrameStatus::bad_settings;
  if (plain.empty() || plain.size() > kMaxBlockSize) return FrameStatus::bad_block_size;
  const std::size_t before = out.size();
  try {
    out.resize(before + block_room_for(plain.size()));
  } catch (...) {
    return FrameStatus::no_memory;
  }
  Encoder encoder;
  std::size_t written = 0;
  const FrameStatus status = write_block_into(encoder, plain, settings, record_settings,
                                              out.data() + before, written, info);
  out.resize(before + written);
  return status;
}

FrameStatus frame::write_block_into(Encoder& encoder, std::span<const std::uint8_t> plain,
                                    const Settings& settings, bool record_settings,
                                    std::uint8_t* room, std::size_t& written, BlockInfo* info) {
  return write_block_by(encoder, plain, settings, record_settings, room, written, info, {});
}

FrameStatus frame::write_block_with(Encoder& encoder, std::span<const std::uint8_t> plain,
                                    const Settings& settings, bool record_settings, BlockBytes& out,
                                    BlockInfo* info, PieceHook hook) {
  return write_block_by(encoder, plain, settings, record_settings, out, info, hook);
}

FrameStatus frame::write_block_with(LookaheadEncoder& lookahead,
                                    std::span<const std::uint8_t> plain, const Settings& settings,
                                    bool record_settings, BlockBytes& out, BlockInfo* info,
                                    PieceHook hook) {
  return write_block_by(lookahead, plain, settings, record_settings, out, info, hook);
}

FrameStatus write_frame_trailer(std::uint64_t plain_size, std::uint64_t checksum,
                                std::vector<std::uint8_t>& out) {
  std::uint8_t bytes[kFrameTrailerSize];
  bytes[0] = kEndKind;
  bytes[1] = 0;
  put64(bytes + trailer_at::plain_size, plain_size);
  put64(bytes + trailer_at::checksum, checksum);
  try {
    out.insert(out.end(), bytes, bytes + sizeof bytes);
  } catch (...) {
    return FrameStatus::no_memory;
  }
  return FrameStatus::ok;
}

}  // namespace alzw
