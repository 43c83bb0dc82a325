#pragma once

// XXH64, the 64-bit hash behind every check of a frame (doc/FRAME.md): the
// headers' 32-bit checks and the trailer's checksum of the plain data.

#include <cstddef>
#include <cstdint>
#include <span>

namespace alzw::frame {

// The hash of bytes fed in pieces of any size: the digest is that of the
// pieces joined, so a reader may hash each block as it restores it.
class Xxh64 {
 public:
  explicit Xxh64(std::uint64_t seed = 0) noexcept;

  void update(std::span<const std::uint8_t> bytes) noexcept;

  // The hash of everything fed so far; more may be fed afterwards.
  std::uint64_t digest() const noexcept;

  // The hash of `bytes` in one call, without the copy into a stripe buffer.
  static std::uint64_t of(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0) noexcept;

  static constexpr std::size_t kStripe = 32;

 private:
  std::uint64_t total_ = 0;
  // The four lanes' accumulators. Until a first stripe is taken the third
  // still holds the seed, which a short input's digest starts from.
  std::uint64_t acc_[4];
  std::uint8_t buffered_[kStripe];  // the start of a stripe not yet full
  std::uint32_t buffered_size_ = 0;
};

}  // namespace alzw::frame
