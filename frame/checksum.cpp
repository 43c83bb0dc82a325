// xxHash in its header-only inline mode: the program links no shared library.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>

#include "alzw/alzw.h"
#include "frame/frame_layout.h"

namespace alzw {

namespace {

static_assert(sizeof(XXH64_state_t) <= 96 && alignof(XXH64_state_t) <= 8,
              "FrameChecksum's storage must hold an XXH64 state");

XXH64_state_t* state(unsigned char* storage) {
  return reinterpret_cast<XXH64_state_t*>(storage);
}

}  // namespace

FrameChecksum::FrameChecksum() noexcept {
  std::memset(state_, 0, sizeof state_);
  XXH64_reset(state(state_), 0);
}

void FrameChecksum::update(std::span<const std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) XXH64_update(state(state_), bytes.data(), bytes.size());
}

std::uint64_t FrameChecksum::digest() const noexcept {
  return XXH64_digest(reinterpret_cast<const XXH64_state_t*>(state_));
}

namespace frame {

std::uint32_t header_check(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(XXH64(bytes.data(), bytes.size(), 0));
}

}  // namespace frame
}  // namespace alzw
