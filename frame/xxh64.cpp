/*
 * Hashes a byte sequence to 64 bits, either in one call or from pieces whose result equals that of
 * the pieces joined. Input is taken in 32-byte stripes, one 8-byte lane for each of four
 * accumulators; the accumulators are then merged, the total length is added, and the tail of up to
 * 31 bytes is mixed in. Both paths share the same helpers, so a change to one of these changes
 * both results alike. The incremental path also keeps an unfinished stripe between calls, and its
 * digest leaves that state untouched.
 */
#include "frame/xxh64.h"

#include <bit>
#include <cstring>

namespace alzw::frame {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4F;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5;

// Lanes are little-endian whatever the machine; memcpy lets the compiler use
// one unaligned load.
inline std::uint64_t read64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  // Reverses the byte order by swapping the 32-bit halves, then the 16-bit pairs, then the bytes,
  // so that both byte orders give the same hash.
  if constexpr (std::endian::native == std::endian::big) {
    v = ((v & 0x00000000FFFFFFFF) << 32) | (v >> 32);
    v = ((v & 0x0000FFFF0000FFFF) << 16) | ((v >> 16) & 0x0000FFFF0000FFFF);
    v = ((v & 0x00FF00FF00FF00FF) << 8) | ((v >> 8) & 0x00FF00FF00FF00FF);
  }
  return v;
}

inline std::uint32_t read32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v = (v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
  }
  return v;
}

inline std::uint64_t lane_round(std::uint64_t acc, std::uint64_t lane) {
  acc += lane * kPrime2;
  acc = std::rotl(acc, 31);
  return acc * kPrime1;
}

inline std::uint64_t merge_round(std::uint64_t h, std::uint64_t acc) {
  h ^= lane_round(0, acc);
  return h * kPrime1 + kPrime4;
}

// Sums and differences wrap modulo 2^64, which unsigned arithmetic defines. Only acc[2] is the
// bare seed, and digest() counts on that.
inline void start(std::uint64_t (&acc)[4], std::uint64_t seed) {
  acc[0] = seed + kPrime1 + kPrime2;
  acc[1] = seed + kPrime2;
  acc[2] = seed;
  acc[3] = seed - kPrime1;
}

// Takes every whole stripe of [p, end) into the accumulators; returns where
// the rest begins. The accumulators live in registers for the whole loop.
const std::uint8_t* take_stripes(std::uint64_t (&acc)[4], const std::uint8_t* p,
                                 const std::uint8_t* end) {
  std::uint64_t v0 = acc[0], v1 = acc[1], v2 = acc[2], v3 = acc[3];
  // Needs p <= end: a negative difference would turn into a huge size and the loop would run on.
  while (static_cast<std::size_t>(end - p) >= Xxh64::kStripe) {
    v0 = lane_round(v0, read64(p));
    v1 = lane_round(v1, read64(p + 8));
    v2 = lane_round(v2, read64(p + 16));
    v3 = lane_round(v3, read64(p + 24));
    p += Xxh64::kStripe;
  }
  acc[0] = v0;
  acc[1] = v1;
  acc[2] = v2;
  acc[3] = v3;
  return p;
}

std::uint64_t merge(const std::uint64_t (&acc)[4]) {
  std::uint64_t h =
      std::rotl(acc[0], 1) + std::rotl(acc[1], 7) + std::rotl(acc[2], 12) + std::rotl(acc[3], 18);
  for (const std::uint64_t v : acc) h = merge_round(h, v);
  return h;
}

// The last 0 to 31 bytes, in steps of 8, 4 and 1, then the avalanche.
std::uint64_t finish(std::uint64_t h, const std::uint8_t* p, std::size_t rest) {
  for (; rest >= 8; rest -= 8, p += 8) {
    h ^= lane_round(0, read64(p));
    h = std::rotl(h, 27) * kPrime1 + kPrime4;
  }
  // At most 7 bytes remain here, so one 4-byte step is enough: a rest of 31 goes as three 8s, one
  // 4 and three single bytes.
  if (rest >= 4) {
    h ^= std::uint64_t{read32(p)} * kPrime1;
    h = std::rotl(h, 23) * kPrime2 + kPrime3;
    rest -= 4;
    p += 4;
  }
  for (; rest > 0; --rest, ++p) {
    h ^= *p * kPrime5;
    h = std::rotl(h, 11) * kPrime1;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace

Xxh64::Xxh64(std::uint64_t seed) noexcept {
  start(acc_, seed);
}

void Xxh64::update(std::span<const std::uint8_t> bytes) noexcept {
  // An empty span may carry a null pointer, which memcpy must not see.
  if (bytes.empty()) return;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  total_ += bytes.size();
  // The comparison is strict so that a stripe filled exactly is hashed at once. buffered_size_
  // thus stays at 31 or less, as finish() expects.
  if (bytes.size() < kStripe - buffered_size_) {
    std::memcpy(buffered_ + buffered_size_, p, bytes.size());
    buffered_size_ += static_cast<std::uint32_t>(bytes.size());
    return;
  }
  // With 10 bytes held and 30 arriving, 22 complete the stripe and the last 8 become the new
  // buffered start.
  if (buffered_size_ > 0) {
    const std::size_t fill = kStripe - buffered_size_;
    std::memcpy(buffered_ + buffered_size_, p, fill);
    take_stripes(acc_, buffered_, buffered_ + kStripe);
    p += fill;
  }
  p = take_stripes(acc_, p, end);
  buffered_size_ = static_cast<std::uint32_t>(end - p);
  if (buffered_size_ > 0) std::memcpy(buffered_, p, buffered_size_);
}

std::uint64_t Xxh64::digest() const noexcept {
  // Below 32 bytes in total no stripe was taken, so acc_[2] + kPrime5 equals the seed + kPrime5
  // that of() starts from.
  std::uint64_t h = total_ >= kStripe ? merge(acc_) : acc_[2] + kPrime5;
  h += total_;
  return finish(h, buffered_, buffered_size_);
}

std::uint64_t Xxh64::of(std::span<const std::uint8_t> bytes, std::uint64_t seed) noexcept {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  std::uint64_t h;
  if (bytes.size() >= kStripe) {
    std::uint64_t acc[4];
    start(acc, seed);
    p = take_stripes(acc, p, end);
    h = merge(acc);
  } else {
    h = seed + kPrime5;
  }
  h += bytes.size();
  return finish(h, p, static_cast<std::size_t>(end - p));
}

}  // namespace alzw::frame
