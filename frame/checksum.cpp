#include <memory>
#include <new>
#include <type_traits>

#include "alzw/alzw.h"
#include "frame/frame_layout.h"
#include "frame/xxh64.h"

namespace alzw {

namespace {

static_assert(sizeof(frame::Xxh64) <= 96 && alignof(frame::Xxh64) <= 8,
              "FrameChecksum's storage must hold an XXH64 state");
// Copying a FrameChecksum copies its bytes, which must then be the same state.
static_assert(std::is_trivially_copyable_v<frame::Xxh64> &&
              std::is_trivially_destructible_v<frame::Xxh64>);

// Valid only once the constructor has built the object; launder is needed because a pointer to the
// bytes is not yet one to the object living in them.
frame::Xxh64* state(unsigned char* storage) {
  return std::launder(reinterpret_cast<frame::Xxh64*>(storage));
}

const frame::Xxh64* state(const unsigned char* storage) {
  return std::launder(reinterpret_cast<const frame::Xxh64*>(storage));
}

}  // namespace

FrameChecksum::FrameChecksum() noexcept {
  std::construct_at(reinterpret_cast<frame::Xxh64*>(state_), 0);
}

void FrameChecksum::update(std::span<const std::uint8_t> bytes) noexcept {
  state(state_)->update(bytes);
}

std::uint64_t FrameChecksum::digest() const noexcept {
  return state(state_)->digest();
}

namespace frame {

std::uint32_t header_check(std::span<const std::uint8_t> bytes) {
  // Keeps the low 32 bits of the hash: 0x1122334455667788 gives 0x55667788.
  return static_cast<std::uint32_t>(Xxh64::of(bytes, 0));
}

bool plain_check_holds(const BlockInfo& info, std::span<const std::uint8_t> plain) {
  return !info.plain_check || *info.plain_check == static_cast<std::uint32_t>(Xxh64::of(plain, 0));
}

}  // namespace frame
}  // namespace alzw
