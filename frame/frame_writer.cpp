#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_coders.h"
#include "frame/frame_layout.h"

namespace alzw {

const char* describe(FrameStatus status) {
  switch (status) {
    case FrameStatus::ok:
      return "ok";
    case FrameStatus::not_a_frame:
      return "not in the .alzw frame format";
    case FrameStatus::bad_version:
      return "a frame version this program does not read";
    case FrameStatus::bad_header:
      return "damaged frame header";
    case FrameStatus::bad_block:
      return "damaged block";
    case FrameStatus::bad_trailer:
      return "damaged frame trailer";
    case FrameStatus::bad_checksum:
      return "checksum mismatch: the restored data is wrong";
    case FrameStatus::cut_short:
      return "unexpected end of file: the frame is cut short";
    case FrameStatus::trailing_data:
      return "trailing data after the end of the frame";
    case FrameStatus::bad_settings:
      return "settings no coder accepts";
    case FrameStatus::bad_block_size:
      return "block size out of range";
    case FrameStatus::no_memory:
      return "out of memory";
    case FrameStatus::needs_input:
      return "needs more input";
    case FrameStatus::needs_output:
      return "needs more output space";
    case FrameStatus::not_started:
      return "the frame coder was not started";
    case FrameStatus::size_mismatch:
      return "the input's size differs from the content size in the frame header";
    case FrameStatus::memory_limit:
      return "a block needs more memory than the limit allows";
  }
  return "unknown status";
}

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
  bytes[4] = kVersion;
  bytes[5] = header.content_size ? kHasContentSize : 0;
  put_settings(bytes + 6, header.settings);
  put32(bytes + 24, header.block_size);
  std::size_t n = 28;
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

// Codes `plain` into room[0, plain.size()) by `code(out)`, stopping as soon
// as it would not fit: then `packed` is plain.size(), not smaller than the
// plain bytes.
template <typename Code>
Status code_within(std::span<const std::uint8_t> plain, std::uint8_t* room, std::size_t& packed,
                   Code code) {
  OutBuffer out{room, plain.size(), 0};
  const Status status = code(out);
  packed = status == Status::needs_output ? plain.size() : out.pos;
  return status == Status::needs_output ? Status::ok : status;
}

// The input goes to the encoder a piece at a time, each told to `hook` once
// coded: any split gives the same bytes.
Status encode_within(Encoder& encoder, std::span<const std::uint8_t> plain,
                     const Settings& settings, std::uint8_t* room, std::size_t& packed,
                     PieceHook hook) {
  return code_within(plain, room, packed, [&](OutBuffer& out) {
    const Status started = encoder.start(settings, plain.size());
    if (started != Status::ok) return started;
    for (std::size_t at = 0; at < plain.size(); at += kProgressPiece) {
      const std::size_t n = std::min(kProgressPiece, plain.size() - at);
      InBuffer in{plain.data() + at, n, 0};
      const Status status = encoder.compress(in, out);
      if (status == Status::needs_output) return status;
      hook(n);
    }
    return encoder.finish(out);
  });
}

Status encode_within(LookaheadEncoder& lookahead, std::span<const std::uint8_t> plain,
                     const Settings& settings, std::uint8_t* room, std::size_t& packed,
                     PieceHook hook) {
  return code_within(plain, room, packed,
                     [&](OutBuffer& out) { return lookahead.encode(plain, settings, out, hook); });
}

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
  const Status coded = encode_within(coder, plain, settings, room + n, packed, hook);
  if (coded == Status::no_memory) return FrameStatus::no_memory;
  if (coded != Status::ok) return FrameStatus::bad_settings;
  // Incompressible bytes grow by half at 24-bit codes; stored, they grow
  // by the block header alone.
  const bool stored = packed >= plain.size();
  if (stored) std::memcpy(room + n, plain.data(), plain.size());
  const std::size_t payload = stored ? plain.size() : packed;

  std::uint8_t* head = room;
  head[0] = static_cast<std::uint8_t>(stored ? BlockKind::stored : BlockKind::coded);
  head[1] = record_settings ? kOwnSettings : 0;
  put32(head + 2, static_cast<std::uint32_t>(plain.size()));
  put32(head + 6, static_cast<std::uint32_t>(payload));
  std::size_t at = 10;
  if (record_settings) {
    put_settings(head + at, settings);
    at += kSettingsSize;
  }
  put32(head + at, header_check({head, at}));
  written = n + payload;
  if (info != nullptr) {
    *info = BlockInfo{stored ? BlockKind::stored : BlockKind::coded,
                      static_cast<std::uint32_t>(plain.size()), static_cast<std::uint32_t>(payload),
                      record_settings, settings};
  }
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
  put64(bytes + 2, plain_size);
  put64(bytes + 10, checksum);
  try {
    out.insert(out.end(), bytes, bytes + sizeof bytes);
  } catch (...) {
    return FrameStatus::no_memory;
  }
  return FrameStatus::ok;
}

FrameStatus compress_frame(std::span<const std::uint8_t> input, const FrameHeader& header,
                           std::vector<std::uint8_t>& out) {
  out.clear();
  if (header.content_size && *header.content_size != input.size()) {
    return FrameStatus::size_mismatch;
  }
  FrameStatus status = write_frame_header(header, out);
  if (status != FrameStatus::ok) return status;
  FrameChecksum checksum;
  for (std::size_t at = 0; at < input.size(); at += header.block_size) {
    const auto block =
        input.subspan(at, std::min<std::size_t>(header.block_size, input.size() - at));
    checksum.update(block);
    status = write_block(block, header.settings, false, out);
    if (status != FrameStatus::ok) return status;
  }
  return write_frame_trailer(input.size(), checksum.digest(), out);
}

}  // namespace alzw
