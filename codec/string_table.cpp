#include "codec/string_table.h"

#include <bit>

namespace alzw {

std::int32_t slot_count_for(int max_width) {
  // From 15 up, the first prime above 2^max_width.
  switch (max_width) {
    case 13:
      return 9029;
    case 14:
      return 18041;
    case 15:
      return 32771;
    case 16:
      return 65537;
    case 17:
      return 131101;
    case 18:
      return 262147;
    case 19:
      return 524309;
    case 20:
      return 1048583;
    case 21:
      return 2097169;
    case 22:
      return 4194319;
    case 23:
      return 8388617;
    case 24:
      return 16777259;
    default:
      return 5021;
  }
}

std::int32_t slot_count_within(int max_width, std::uint64_t reach) {
  const std::int32_t full = slot_count_for(max_width);
  // A power of two: the codes of any width the coding reaches, as the
  // decoder loads the spot of the next code before it checks it.
  const std::uint64_t room =
      std::bit_ceil(std::clamp<std::uint64_t>(reach, 512, std::uint64_t{1} << 31));
  return room >= static_cast<std::uint64_t>(full) ? full : static_cast<std::int32_t>(room);
}

std::int32_t StringTable::slots_for(std::uint64_t reach) const {
  if (slot_count_within(max_width, reach) <= slot_count) return slot_count;
  const auto twice = std::uint64_t{2} * static_cast<std::uint64_t>(slot_count);
  return slot_count_within(max_width, std::max(reach, twice));
}

bool StringTable::grow_to(std::int32_t n) {
  if (n <= slot_count) return true;
  const auto size = static_cast<std::size_t>(n);
  try {
    entry_prefix.reserve(size);
    entry_byte.reserve(size);
    if (adaptive) use_count.reserve(size + 1);
  } catch (...) {
    return false;
  }
  if (!counted.grow(size)) return false;
  // Nothing fails from here. The spare cell moves to the new end; the old
  // one becomes an unused code's count.
  entry_prefix.resize(size, -1);
  entry_byte.resize(size, 0);
  if (adaptive) {
    use_count[static_cast<std::size_t>(slot_count)] = 0;
    use_count.resize(size + 1, 0u);
  }
  slot_count = n;
  return true;
}

bool StringTable::setup(const Settings& s, std::uint64_t reach) {
  note_used();
  const std::uint32_t used = used_end;
  used_end = 256;
  max_width = s.max_width;
  // Arrays kept from an earlier coding at this width that hold the reach
  // keep their size: reallocated they would be fresh pages again.
  const std::int32_t wanted = slot_count_within(max_width, reach);
  const auto kept = static_cast<std::int32_t>(entry_prefix.size());
  slot_count = kept >= wanted && kept <= slot_count_for(max_width) ? kept : wanted;
  last_code = alzw::last_code(max_width);
  state = TableState{};
  keep_threshold = s.keep_threshold;
  if (s.keep_width == 0) {
    keep_width = max_width;
  } else if (s.keep_width < 8) {
    keep_width = 9;
  } else {
    keep_width = s.keep_width;
  }
  // 2^keep_width in 64 bits; from 40 up it is beyond any code number anyway.
  keep_limit = keep_width >= 40 ? UINT64_MAX : (std::uint64_t{1} << keep_width);
  adaptive = s.adaptive;
  check_interval = s.check_interval;
  trigger_level = s.trigger_level;
  prune_attempts = 0;

  const auto n = static_cast<std::size_t>(slot_count);
  if (entry_prefix.size() == n && use_count.size() == n + 1 && counted.size() == n) {
    // Bytes and the counted list are read only for defined codes and listed
    // places, so the entries and the counts are all a restart clears.
    const std::size_t end = std::min<std::size_t>(used, n);
    std::fill(entry_prefix.begin() + 256, entry_prefix.begin() + static_cast<std::ptrdiff_t>(end),
              -1);
    std::fill(use_count.begin(), use_count.begin() + static_cast<std::ptrdiff_t>(end), 0u);
    use_count[n] = 0;
    return true;
  }
  return allocate(entry_prefix, n, -1) && allocate(entry_byte, n, std::uint8_t{0}) &&
         allocate(use_count, adaptive ? n + 1 : 1, 0u) && counted.allocate(n);
}

}  // namespace alzw
