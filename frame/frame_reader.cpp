#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_coders.h"
#include "frame/frame_layout.h"

namespace alzw {

using namespace frame;

struct FrameReader::Impl {
  FrameStatus fail(FrameStatus status);
  FrameStatus take(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain);
  FrameStatus take_payload(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain);
  FrameStatus skip_payload();

  Part part_ = Part::header;
  std::size_t wanted_ = kFrameHeaderSize;
  FrameStatus failed_ = FrameStatus::ok;
  FrameHeader header_;
  BlockInfo block_;
  std::uint8_t block_start_[2] = {0, 0};
  // A header with a content size comes in two pieces: its first
  // kFrameHeaderSize bytes, kept here, then the rest.
  std::uint8_t header_bytes_[kFrameHeaderWithSize] = {};
  FrameStatus take_header(std::span<const std::uint8_t> bytes);
  std::uint64_t blocks_ = 0;
  std::uint64_t plain_size_ = 0;
  std::uint64_t frame_size_ = 0;
  std::uint64_t checksum_ = 0;
  bool checked_ = true;
  FrameChecksum running_;
  Decoder decoder_;
};

namespace {

// What a reader without state (new or moved from) reports.
const FrameHeader kNoHeader{};
const BlockInfo kNoBlock{};

}  // namespace

FrameReader::FrameReader() noexcept = default;
FrameReader::~FrameReader() = default;
FrameReader::FrameReader(FrameReader&&) noexcept = default;
FrameReader& FrameReader::operator=(FrameReader&&) noexcept = default;

std::size_t FrameReader::wanted() const {
  return impl_ ? impl_->wanted_ : kFrameHeaderSize;
}
FrameReader::Part FrameReader::part() const {
  return impl_ ? impl_->part_ : Part::header;
}
const FrameHeader& FrameReader::header() const {
  return impl_ ? impl_->header_ : kNoHeader;
}
const BlockInfo& FrameReader::block() const {
  return impl_ ? impl_->block_ : kNoBlock;
}
std::uint64_t FrameReader::blocks() const {
  return impl_ ? impl_->blocks_ : 0;
}
std::uint64_t FrameReader::plain_size() const {
  return impl_ ? impl_->plain_size_ : 0;
}
std::uint64_t FrameReader::frame_size() const {
  return impl_ ? impl_->frame_size_ : 0;
}
std::uint64_t FrameReader::stored_checksum() const {
  return impl_ ? impl_->checksum_ : 0;
}
bool FrameReader::checksum_checked() const {
  return impl_ ? impl_->checked_ : true;
}

namespace {

// The state is made at the first call that changes it, so that a new reader
// costs nothing and a moved-from one is simply new again.
bool make_state(std::unique_ptr<FrameReader::Impl>& impl) {
  if (impl) return true;
  try {
    impl = std::make_unique<FrameReader::Impl>();
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

FrameStatus FrameReader::take(std::span<const std::uint8_t> bytes,
                              std::vector<std::uint8_t>& plain) {
  if (!make_state(impl_)) {
    plain.clear();
    return FrameStatus::no_memory;
  }
  return impl_->take(bytes, plain);
}

FrameStatus FrameReader::skip_payload() {
  if (!make_state(impl_)) return FrameStatus::no_memory;
  return impl_->skip_payload();
}

FrameStatus FrameReader::Impl::fail(FrameStatus status) {
  failed_ = status;
  wanted_ = 0;
  return status;
}

FrameStatus FrameReader::Impl::take(std::span<const std::uint8_t> bytes,
                                    std::vector<std::uint8_t>& plain) {
  plain.clear();
  if (failed_ != FrameStatus::ok) return failed_;
  if (part_ == Part::done) return fail(FrameStatus::trailing_data);
  if (bytes.size() != wanted_) {
    // A short file that does not begin with the magic is no frame at all.
    if (part_ == Part::header && wanted_ == kFrameHeaderSize) {
      for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i) {
        if (bytes[i] != kMagic[i]) return fail(FrameStatus::not_a_frame);
      }
    }
    return fail(FrameStatus::cut_short);
  }
  frame_size_ += bytes.size();
  const std::uint8_t* p = bytes.data();
  switch (part_) {
    case Part::header:
      return take_header(bytes);
    case Part::block_start: {
      block_start_[0] = p[0];
      block_start_[1] = p[1];
      if (p[0] == kEndKind) {
        if (p[1] != 0) return fail(FrameStatus::bad_trailer);
        part_ = Part::trailer;
        wanted_ = kFrameTrailerSize - kBlockStartSize;
        return FrameStatus::ok;
      }
      if ((p[0] != static_cast<std::uint8_t>(BlockKind::coded) &&
           p[0] != static_cast<std::uint8_t>(BlockKind::stored)) ||
          (p[1] & ~kOwnSettings) != 0) {
        return fail(FrameStatus::bad_block);
      }
      part_ = Part::block_header;
      wanted_ = ((p[1] & kOwnSettings) != 0 ? kBlockHeaderWithSettings : kBlockHeaderSize) -
                kBlockStartSize;
      return FrameStatus::ok;
    }
    case Part::block_header: {
      std::uint8_t head[kBlockHeaderWithSettings];
      head[0] = block_start_[0];
      head[1] = block_start_[1];
      std::copy(bytes.begin(), bytes.end(), head + kBlockStartSize);
      const std::size_t n = kBlockStartSize + bytes.size() - 4;
      if (get32(head + n) != header_check({head, n})) return fail(FrameStatus::bad_block);
      block_.kind = static_cast<BlockKind>(head[0]);
      block_.plain_size = get32(head + 2);
      block_.packed_size = get32(head + 6);
      block_.own_settings = (head[1] & kOwnSettings) != 0;
      block_.settings = header_.settings;
      if (block_.own_settings && !get_settings(head + 10, block_.settings)) {
        return fail(FrameStatus::bad_block);
      }
      // A coded block is smaller than its bytes, or it would have been stored.
      const bool sizes_fit =
          block_.plain_size != 0 && block_.plain_size <= header_.block_size &&
          (!header_.content_size || block_.plain_size <= *header_.content_size - plain_size_) &&
          (block_.kind == BlockKind::stored ? block_.packed_size == block_.plain_size
                                            : block_.packed_size < block_.plain_size);
      if (!sizes_fit) return fail(FrameStatus::bad_block);
      part_ = Part::payload;
      wanted_ = block_.packed_size;
      return FrameStatus::ok;
    }
    case Part::payload:
      return take_payload(bytes, plain);
    case Part::trailer: {
      checksum_ = get64(p + 8);
      if (get64(p) != plain_size_ ||
          (header_.content_size && plain_size_ != *header_.content_size)) {
        return fail(FrameStatus::bad_trailer);
      }
      if (checked_ && checksum_ != running_.digest()) return fail(FrameStatus::bad_checksum);
      part_ = Part::done;
      wanted_ = 0;
      return FrameStatus::ok;
    }
    case Part::done:
      break;
  }
  return fail(FrameStatus::trailing_data);
}

FrameStatus FrameReader::Impl::take_header(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* h = header_bytes_;
  if (wanted_ == kFrameHeaderSize) {
    for (int i = 0; i < 4; ++i) {
      if (bytes[i] != kMagic[i]) return fail(FrameStatus::not_a_frame);
    }
    // A later version may lay out the rest otherwise: it is not read at all.
    if (bytes[4] != kVersion) return fail(FrameStatus::bad_version);
    // The flags tell the header's length, so they come before its check.
    if ((bytes[5] & ~kHasContentSize) != 0) return fail(FrameStatus::bad_header);
    std::copy(bytes.begin(), bytes.end(), header_bytes_);
    if ((bytes[5] & kHasContentSize) != 0) {
      wanted_ = kFrameHeaderWithSize - kFrameHeaderSize;
      return FrameStatus::ok;
    }
  } else {
    std::copy(bytes.begin(), bytes.end(), header_bytes_ + kFrameHeaderSize);
  }
  const bool sized = (h[5] & kHasContentSize) != 0;
  const std::size_t n = sized ? kFrameHeaderWithSize - 4 : kFrameHeaderSize - 4;
  if (get32(h + n) != header_check({h, n}) || !get_settings(h + 6, header_.settings)) {
    return fail(FrameStatus::bad_header);
  }
  header_.block_size = get32(h + 24);
  if (header_.block_size == 0 || header_.block_size > kMaxBlockSize) {
    return fail(FrameStatus::bad_header);
  }
  if (sized) header_.content_size = get64(h + 28);
  part_ = Part::block_start;
  wanted_ = kBlockStartSize;
  return FrameStatus::ok;
}

namespace {

FrameStatus start_for(Decoder& decoder, const BlockInfo& block) {
  const Status started = decoder.start(block.settings, block.packed_size);
  if (started == Status::ok) return FrameStatus::ok;
  return started == Status::no_memory ? FrameStatus::no_memory : FrameStatus::bad_block;
}

// A coded payload is exactly its stream: the end code and all of its padding
// are in it, and not one byte follows them. `in` held the payload's last
// bytes, given with the input's end.
bool stream_is_payload(const Decoder& decoder, Status status, const InBuffer& in) {
  return status == Status::end_of_stream && in.pos == in.size && decoder.trailing().empty() &&
         decoder.missing_padding() == 0;
}

// A block restores exactly plain_size bytes from exactly its payload: one
// byte of room beyond shows a longer stream.
bool ends_exactly(Decoder& decoder, InBuffer& in, Status status, std::size_t filled,
                  std::size_t size) {
  std::uint8_t spare = 0;
  OutBuffer beyond{&spare, 1, 0};
  if (status == Status::needs_output) status = decoder.decompress(in, beyond, true);
  return filled == size && beyond.pos == 0 && stream_is_payload(decoder, status, in);
}

}  // namespace

FrameStatus frame::restore_block_with(Decoder& decoder, const BlockInfo& block,
                                      std::span<const std::uint8_t> bytes,
                                      std::vector<std::uint8_t>& plain) {
  plain.clear();
  if (block.plain_size == 0 || block.plain_size > kMaxBlockSize) return FrameStatus::bad_block;
  const std::size_t size = block.plain_size;
  if (block.kind == BlockKind::stored) {
    if (bytes.size() != size) return FrameStatus::bad_block;
    try {
      plain.assign(bytes.begin(), bytes.end());
    } catch (...) {
      return FrameStatus::no_memory;
    }
    return FrameStatus::ok;
  }
  const FrameStatus started = start_for(decoder, block);
  if (started != FrameStatus::ok) return started;
  // The room starts small and then takes the whole plain size at once, so
  // that a small payload claiming a large block costs no large allocation,
  // and a large block is copied at most once.
  InBuffer in{bytes.data(), bytes.size(), 0};
  std::size_t room = first_room(block);
  std::size_t filled = 0;
  Status status;
  for (;;) {
    try {
      plain.resize(room);
    } catch (...) {
      plain.clear();
      return FrameStatus::no_memory;
    }
    OutBuffer out{plain.data(), plain.size(), filled};
    status = decoder.decompress(in, out, true);
    filled = out.pos;
    if (status != Status::needs_output || room == size) break;
    room = size;
  }
  if (!ends_exactly(decoder, in, status, filled, size)) {
    plain.clear();
    return FrameStatus::bad_block;
  }
  return FrameStatus::ok;
}

void frame::BlockRestore::begin(Decoder* coder, const BlockInfo& block, BlockBytes& bytes) {
  decoder = coder;
  plain = &bytes;
  info = block;
  failed = FrameStatus::ok;
  filled = 0;
  beyond = false;
  plain->length = 0;
  const std::size_t size = block.plain_size;
  if (size == 0 || size > kMaxBlockSize) {
    failed = FrameStatus::bad_block;
    return;
  }
  if (block.kind == BlockKind::stored) {
    if (block.packed_size != size) {
      failed = FrameStatus::bad_block;
    } else if (!plain->take(size)) {
      failed = FrameStatus::no_memory;
    }
    plain->length = 0;
    return;
  }
  if (coder == nullptr) {
    failed = FrameStatus::no_memory;
    return;
  }
  failed = start_for(*coder, block);
  if (failed != FrameStatus::ok) return;
  // The decoder writes straight into the room; a block larger than the
  // first room is copied once, as it grows to the whole size.
  room = block_room(block);
  if (!plain->take(room)) failed = FrameStatus::no_memory;
  plain->length = 0;
}

void frame::BlockRestore::take(std::span<const std::uint8_t> piece, bool last) {
  // The rest of a failed payload passes unread.
  if (failed != FrameStatus::ok) return;
  const std::size_t size = info.plain_size;
  if (info.kind == BlockKind::stored) {
    if (!piece.empty()) std::memcpy(plain->data() + filled, piece.data(), piece.size());
    filled += piece.size();
    if (last) plain->length = filled;
    return;
  }
  InBuffer in{piece.data(), piece.size(), 0};
  Status status;
  for (;;) {
    if (beyond) {
      std::uint8_t spare = 0;
      OutBuffer out{&spare, 1, 0};
      status = decoder->decompress(in, out, last);
      if (out.pos != 0) status = Status::bad_code;
      break;
    }
    // The whole block's room takes the overrun too; a stream that restores
    // into it is longer than the block, which `exact` below refuses.
    OutBuffer out{plain->data(), room == size ? size + kOverrun : room, filled};
    status = decoder->decompress(in, out, last);
    filled = out.pos;
    if (status != Status::needs_output) break;
    if (room == size) {
      beyond = true;
      continue;
    }
    room = size;
    plain->length = filled;
    if (!plain->grow(room)) {
      failed = FrameStatus::no_memory;
      plain->length = 0;
      return;
    }
  }
  if (status == Status::needs_input && !last) return;
  // A block restores exactly plain_size bytes from exactly its payload.
  const bool exact = last && filled == size && stream_is_payload(*decoder, status, in);
  if (!exact) failed = FrameStatus::bad_block;
  plain->length = exact ? filled : 0;
}

FrameStatus restore_block(const BlockInfo& info, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t>& plain) {
  Decoder decoder;
  return restore_block_with(decoder, info, payload, plain);
}

FrameStatus restore_block_start(const BlockInfo& info, std::span<const std::uint8_t> payload,
                                std::size_t count, std::vector<std::uint8_t>& plain) {
  plain.clear();
  if (info.plain_size == 0 || info.plain_size > kMaxBlockSize) return FrameStatus::bad_block;
  if (count >= info.plain_size) return restore_block(info, payload, plain);
  if (info.kind == BlockKind::stored) {
    if (payload.size() != info.plain_size) return FrameStatus::bad_block;
    try {
      plain.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(count));
    } catch (...) {
      return FrameStatus::no_memory;
    }
    return FrameStatus::ok;
  }
  Decoder decoder;
  const Status started = decoder.start(info.settings, payload.size());
  if (started != Status::ok) {
    return started == Status::no_memory ? FrameStatus::no_memory : FrameStatus::bad_block;
  }
  try {
    plain.resize(count);
  } catch (...) {
    return FrameStatus::no_memory;
  }
  InBuffer in{payload.data(), payload.size(), 0};
  OutBuffer out{plain.data(), plain.size(), 0};
  decoder.decompress(in, out, true);
  // The decoder stops when the room is full, or earlier where the stream ends or breaks.
  if (out.pos != count) {
    plain.clear();
    return FrameStatus::bad_block;
  }
  return FrameStatus::ok;
}

FrameStatus FrameReader::Impl::take_payload(std::span<const std::uint8_t> bytes,
                                            std::vector<std::uint8_t>& plain) {
  const FrameStatus status = restore_block_with(decoder_, block_, bytes, plain);
  if (status != FrameStatus::ok) return fail(status);
  running_.update(plain);
  plain_size_ += plain.size();
  ++blocks_;
  part_ = Part::block_start;
  wanted_ = kBlockStartSize;
  return FrameStatus::ok;
}

FrameStatus FrameReader::Impl::skip_payload() {
  if (failed_ != FrameStatus::ok) return failed_;
  if (part_ != Part::payload) return fail(FrameStatus::bad_block);
  frame_size_ += block_.packed_size;
  plain_size_ += block_.plain_size;
  ++blocks_;
  checked_ = false;
  part_ = Part::block_start;
  wanted_ = kBlockStartSize;
  return FrameStatus::ok;
}

FrameStatus decompress_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out,
                             FrameHeader* header) {
  out.clear();
  FrameDecoder decoder;
  FrameStatus status = decoder.start(FrameDecoderOptions{});
  if (status != FrameStatus::ok) return status;
  InBuffer in{frame.data(), frame.size(), 0};
  std::size_t filled = 0;
  bool reserved = false;
  do {
    // A content size in the header reserves the whole room at once, so the
    // bytes are never copied as it grows. Only reserved: the room is still
    // filled as the frames really restore, so a false claim costs address
    // space alone, and none when it cannot be had.
    if (!reserved && decoder.header_read()) {
      reserved = true;
      const std::optional<std::uint64_t>& claimed = decoder.header().content_size;
      if (claimed && *claimed > out.size() && *claimed <= out.max_size()) {
        try {
          out.reserve(static_cast<std::size_t>(*claimed));
        } catch (...) {
        }
      }
    }
    std::size_t grown = std::max<std::size_t>(4096, 2 * out.size());
    if (out.capacity() > out.size()) grown = std::min(grown, out.capacity());
    try {
      out.resize(grown);
    } catch (...) {
      out.resize(filled);
      return FrameStatus::no_memory;
    }
    OutBuffer room{out.data(), out.size(), filled};
    status = decoder.decompress(in, room, true);
    filled = room.pos;
  } while (status == FrameStatus::needs_output);
  out.resize(filled);
  if (header != nullptr && decoder.header_read()) *header = decoder.header();
  return status;
}

}  // namespace alzw
