#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "alzw/alzw.h"
#include "frame/frame_layout.h"

namespace alzw {

using namespace frame;

bool is_frame(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kMagic && std::equal(kMagic, kMagic + sizeof kMagic, bytes.data());
}

Status frame_content_size(std::span<const std::uint8_t> bytes,
                          std::optional<std::uint64_t>& content_size) {
  content_size.reset();
  // The frame reader takes the header in the pieces it asks for, so the
  // header is read and checked in one place whatever its length.
  FrameReader reader;
  std::vector<std::uint8_t> none;
  std::size_t at = 0;
  while (reader.part() == FrameReader::Part::header) {
    const std::size_t wanted = reader.wanted();
    if (bytes.size() - at < wanted) {
      const std::size_t n = std::min(bytes.size(), sizeof kMagic);
      const bool magic_so_far = std::equal(bytes.data(), bytes.data() + n, kMagic);
      return magic_so_far ? Status::needs_input : Status::not_a_frame;
    }
    const Status status = reader.take(bytes.subspan(at, wanted), none);
    if (status != Status::ok) return status;
    at += wanted;
  }
  content_size = reader.header().content_size;
  return Status::ok;
}

std::size_t frame_bound(std::size_t plain_size, const FrameHeader& header) {
  if (header.settings.validate_wide() != Status::ok) return 0;
  if (header.block_size == 0 || header.block_size > kMaxBlockSize) return 0;
  const std::uint64_t n = plain_size;
  const std::uint64_t blocks = n / header.block_size + (n % header.block_size != 0 ? 1 : 0);
  // A block is its plain check, its header and either its plain bytes
  // (stored) or a payload smaller than them (coded), so the header with
  // settings bounds the growth.
  const std::uint64_t fixed = header.size() + kFrameTrailerSize;
  const std::uint64_t per_block = kCheckBlockSize + kBlockHeaderWithSettings;
  const std::uint64_t limit = std::numeric_limits<std::size_t>::max();
  if (n > limit - fixed || blocks > (limit - fixed - n) / per_block) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(fixed + n + blocks * per_block);
}

}  // namespace alzw
