#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"
#include "frame/frame_layout.h"

namespace alzw {

using namespace frame;

struct FrameReader::Impl {
  Status fail(Status status);
  Status take(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain);
  Status take_payload(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain);
  Status skip_payload();

  Part part_ = Part::header;
  std::size_t wanted_ = kFrameStartSize;
  Status failed_ = Status::ok;
  FrameHeader header_;
  BlockInfo block_;
  std::optional<std::uint32_t> pending_check_;  // a plain check read, for the next block
  std::uint8_t block_start_[2] = {0, 0};
  // The header comes in pieces (its start, then what that start tells),
  // gathered here: header_got_ bytes so far.
  std::uint8_t header_bytes_[kFrameHeaderWithSize] = {};
  std::size_t header_got_ = 0;
  bool small_ = false;  // a small frame (version 2): one block, no trailer
  Status take_header(std::span<const std::uint8_t> bytes);
  Status take_small_header();
  Status end_small_frame();
  Status newer_or_damaged();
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

// Defaulted here, where Impl is complete: destroying a unique_ptr to it needs the full type.
FrameReader::FrameReader() noexcept = default;
FrameReader::~FrameReader() = default;
FrameReader::FrameReader(FrameReader&&) noexcept = default;
FrameReader& FrameReader::operator=(FrameReader&&) noexcept = default;

std::size_t FrameReader::wanted() const {
  return impl_ ? impl_->wanted_ : kFrameStartSize;
}
bool FrameReader::small_frame() const {
  return impl_ && impl_->small_;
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

Status FrameReader::take(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain) {
  if (!make_state(impl_)) {
    plain.clear();
    return Status::no_memory;
  }
  return impl_->take(bytes, plain);
}

Status FrameReader::skip_payload() {
  if (!make_state(impl_)) return Status::no_memory;
  return impl_->skip_payload();
}

Status FrameReader::Impl::fail(Status status) {
  failed_ = status;
  wanted_ = 0;
  return status;
}

Status FrameReader::Impl::take(std::span<const std::uint8_t> bytes,
                               std::vector<std::uint8_t>& plain) {
  plain.clear();
  if (failed_ != Status::ok) return failed_;
  if (part_ == Part::done) return fail(Status::trailing_data);
  if (bytes.size() != wanted_) {
    // A short file that does not begin with the magic is no frame at all.
    if (part_ == Part::header && header_got_ == 0) {
      for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i) {
        if (bytes[i] != kMagic[i]) return fail(Status::not_a_frame);
      }
    }
    return fail(Status::cut_short);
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
        // A plain check covers the block after it, never the trailer.
        if (pending_check_) return fail(Status::bad_block);
        if (p[1] != 0) return fail(Status::bad_trailer);
        part_ = Part::trailer;
        wanted_ = kFrameTrailerSize - kBlockStartSize;
        return Status::ok;
      }
      // A flags byte of the kind's own leaves the header at its shortest;
      // an unknown kind's header is read as any other, to be checked.
      const BlockKindRules* rules = rules_for(static_cast<BlockKind>(p[0]));
      part_ = Part::block_header;
      if (rules != nullptr && !rules->reads_flags) {
        wanted_ = (rules->checks_next ? kCheckBlockSize : kBlockHeaderSize) - kBlockStartSize;
        return Status::ok;
      }
      wanted_ = ((p[1] & kOwnSettings) != 0 ? kBlockHeaderWithSettings : kBlockHeaderSize) -
                kBlockStartSize;
      return Status::ok;
    }
    case Part::block_header: {
      std::uint8_t head[kBlockHeaderWithSettings];
      static_assert(kCheckBlockSize <= kBlockHeaderWithSettings);
      head[0] = block_start_[0];
      head[1] = block_start_[1];
      std::copy(bytes.begin(), bytes.end(), head + kBlockStartSize);
      const BlockKindRules* rules = rules_for(static_cast<BlockKind>(head[block_at::kind]));
      const bool check = rules != nullptr && rules->checks_next;
      const std::size_t n = check ? kBlockHeaderSize - 4 : kBlockStartSize + bytes.size() - 4;
      if (get32(head + n) != header_check({head, n})) return fail(Status::bad_block);
      // Only a sound header tells of a newer writer: a flipped bit is damage.
      const std::uint8_t known = rules != nullptr && rules->reads_flags ? kOwnSettings : 0;
      if (rules == nullptr || ((rules->reads_flags || check) &&
                               (head[block_at::flags] & kMustUnderstandFlags & ~known))) {
        return fail(Status::unsupported);
      }
      // A plain check stands right before the coded or stored block it covers.
      if (pending_check_ && rules->restores_nothing) return fail(Status::bad_block);
      block_.kind = static_cast<BlockKind>(head[block_at::kind]);
      block_.plain_size = get32(head + block_at::plain_size);
      block_.packed_size = get32(head + block_at::packed_size);
      if (check) {
        if (!rules->sizes_fit(block_)) return fail(Status::bad_block);
        pending_check_ = get32(head + kBlockHeaderSize);
        block_ = BlockInfo{};
        part_ = Part::block_start;
        wanted_ = kBlockStartSize;
        return Status::ok;
      }
      block_.plain_check = pending_check_;
      pending_check_.reset();
      block_.settings = header_.settings;
      block_.own_settings = rules->reads_flags && (head[block_at::flags] & kOwnSettings) != 0;
      if (block_.own_settings && !get_settings(head + block_at::settings, block_.settings)) {
        return fail(Status::bad_block);
      }
      const bool plain_fits =
          rules->restores_nothing ||
          (block_.plain_size != 0 && block_.plain_size <= header_.block_size &&
           (!header_.content_size || block_.plain_size <= *header_.content_size - plain_size_));
      if (!plain_fits || !rules->sizes_fit(block_)) return fail(Status::bad_block);
      part_ = Part::payload;
      wanted_ = block_.packed_size;
      return Status::ok;
    }
    case Part::payload:
      return take_payload(bytes, plain);
    case Part::trailer: {
      // The trailer's kind and flags were the block start.
      checksum_ = get64(p + trailer_at::checksum - kBlockStartSize);
      if (get64(p + trailer_at::plain_size - kBlockStartSize) != plain_size_ ||
          (header_.content_size && plain_size_ != *header_.content_size)) {
        return fail(Status::bad_trailer);
      }
      if (checked_ && checksum_ != running_.digest()) return fail(Status::bad_checksum);
      part_ = Part::done;
      wanted_ = 0;
      return Status::ok;
    }
    case Part::done:
      break;
  }
  return fail(Status::trailing_data);
}

Status FrameReader::Impl::take_header(std::span<const std::uint8_t> bytes) {
  static_assert(kFrameHeaderWithSize >= small_at::rest + kSettingsSize + 2 + kPlainCheckSize + 4);
  std::copy(bytes.begin(), bytes.end(), header_bytes_ + header_got_);
  header_got_ += bytes.size();
  const std::uint8_t* h = header_bytes_;
  const std::uint8_t version = h[header_at::version];
  if (header_got_ == kFrameStartSize) {
    for (int i = 0; i < 4; ++i) {
      if (h[i] != kMagic[i]) return fail(Status::not_a_frame);
    }
    if (version == 0) return fail(Status::bad_version);
    // A small frame's start tells its header's length; any other version is
    // read as long as version 1's, which flag bit 0 gives (FRAME.md section 7).
    wanted_ = version == kSmallVersion ? small_at::rest - kFrameStartSize
              : (h[header_at::flags] & kHasContentSize) != 0
                  ? kFrameHeaderWithSize - kFrameStartSize
                  : kFrameHeaderSize - kFrameStartSize;
    return Status::ok;
  }
  if (version == kSmallVersion) {
    const std::size_t size = small_header_size(h);
    if (header_got_ < size) {
      wanted_ = size - header_got_;
      return Status::ok;
    }
    return take_small_header();
  }
  if (version != kVersion) return newer_or_damaged();
  const bool sized = (h[header_at::flags] & kHasContentSize) != 0;
  const std::size_t n = header_got_ - 4;
  if (get32(h + n) != header_check({h, n})) return fail(Status::bad_header);
  // Only a sound header tells of a newer writer: a flipped bit is damage.
  if ((h[header_at::flags] & kMustUnderstandFlags & ~kHasContentSize) != 0) {
    return fail(Status::unsupported);
  }
  if (!get_settings(h + header_at::settings, header_.settings)) {
    return fail(Status::bad_header);
  }
  header_.block_size = get32(h + header_at::block_size);
  if (header_.block_size == 0 || header_.block_size > kMaxBlockSize) {
    return fail(Status::bad_header);
  }
  if (sized) header_.content_size = get64(h + header_at::content_size);
  part_ = Part::block_start;
  wanted_ = kBlockStartSize;
  return Status::ok;
}

// A later version may lay out the rest otherwise: nothing more is read. A
// header that is version 1's or a small frame's but for its version byte is
// damage.
Status FrameReader::Impl::newer_or_damaged() {
  const auto holds_as = [&](std::uint8_t version, std::size_t size) {
    if (size > header_got_) return false;
    std::uint8_t as_this[kFrameHeaderWithSize];
    std::copy(header_bytes_, header_bytes_ + size, as_this);
    as_this[header_at::version] = version;
    return get32(as_this + size - 4) == header_check({as_this, size - 4});
  };
  const bool damaged =
      holds_as(kVersion, header_got_) || holds_as(kSmallVersion, small_header_size(header_bytes_));
  return fail(damaged ? Status::bad_version : Status::unsupported);
}

// A small frame has no trailer: its checksum is the one of the bytes read,
// which its block's plain check, verified, stands for.
Status FrameReader::Impl::end_small_frame() {
  checksum_ = running_.digest();
  part_ = Part::done;
  wanted_ = 0;
  return Status::ok;
}

Status FrameReader::Impl::take_small_header() {
  const std::uint8_t* h = header_bytes_;
  const std::size_t n = header_got_ - 4;
  if (get32(h + n) != header_check({h, n})) return fail(Status::bad_header);
  const std::uint8_t code = h[small_at::settings_code];
  const std::uint8_t kind = h[small_at::kind];
  // No block, or one of the kinds that hold plain bytes, as the kinds' table tells.
  const BlockKindRules* rules = rules_for(static_cast<BlockKind>(kind));
  const bool known_kind = kind == kEndKind || (rules != nullptr && !rules->restores_nothing);
  // Only a sound header tells of a newer writer: a flipped bit is damage.
  if ((h[header_at::flags] & kMustUnderstandFlags) != 0 || !known_kind ||
      (code != 0 && !small_settings(code, header_.settings))) {
    return fail(Status::unsupported);
  }
  std::size_t at = small_at::rest;
  if (code == 0) {
    if (!get_settings(h + at, header_.settings)) return fail(Status::bad_header);
    at += kSettingsSize;
  }
  const std::uint32_t plain = get16(h + small_at::plain_size);
  small_ = true;
  header_.block_size = plain != 0 ? plain : 1;
  header_.content_size = plain;
  if (kind == kEndKind) {
    if (plain != 0) return fail(Status::bad_header);
    return end_small_frame();
  }
  block_.kind = static_cast<BlockKind>(kind);
  block_.plain_size = plain;
  block_.packed_size = plain;
  if (kind == static_cast<std::uint8_t>(BlockKind::coded)) {
    block_.packed_size = get16(h + at);
    at += 2;
  }
  block_.settings = header_.settings;
  block_.own_settings = false;
  block_.plain_check = get32(h + at);
  if (plain == 0 || !rules_for(block_.kind)->sizes_fit(block_) || block_.packed_size == 0) {
    return fail(Status::bad_header);
  }
  part_ = Part::payload;
  wanted_ = block_.packed_size;
  return Status::ok;
}

Status FrameReader::Impl::take_payload(std::span<const std::uint8_t> bytes,
                                       std::vector<std::uint8_t>& plain) {
  const Status status = restore_block_with(decoder_, block_, bytes, plain);
  if (status != Status::ok) return fail(status);
  running_.update(plain);
  plain_size_ += plain.size();
  ++blocks_;
  if (small_) return end_small_frame();
  part_ = Part::block_start;
  wanted_ = kBlockStartSize;
  return Status::ok;
}

Status FrameReader::Impl::skip_payload() {
  if (failed_ != Status::ok) return failed_;
  if (part_ != Part::payload) return fail(Status::bad_block);
  frame_size_ += block_.packed_size;
  plain_size_ += block_.plain_size;
  ++blocks_;
  // A skipped kind's payload holds no plain bytes to check.
  if (!rules_for(block_.kind)->restores_nothing) checked_ = false;
  part_ = small_ ? Part::done : Part::block_start;
  wanted_ = small_ ? 0 : kBlockStartSize;
  return Status::ok;
}

}  // namespace alzw
