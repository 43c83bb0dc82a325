#include <algorithm>
#include <cstdint>
#include <limits>

#include "alzw/alzw.h"
#include "frame/frame_layout.h"

namespace alzw {

using namespace frame;

bool is_frame(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kMagic && std::equal(kMagic, kMagic + sizeof kMagic, bytes.data());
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
