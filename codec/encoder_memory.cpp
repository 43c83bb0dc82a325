#include "codec/interface.h"
#include "codec/string_table.h"

namespace alzw {

std::uint64_t encoder_table_bytes(const Settings& settings, std::uint64_t plain_size,
                                  bool lookahead) {
  const auto n = static_cast<std::uint64_t>(
      slot_count_within(settings.max_width, encoder_reach(256, plain_size)));
  // Entries 5 N, the hash 8 N (16 N up to 12 bits), each code's latest child
  // 4 N; adaptive adds the counts and the prune's work space, 16 N. The
  // lookahead holds no latest children but N / 2 bytes more.
  std::uint64_t per_code_twice = 2 * (settings.max_width <= 12 ? 25 : 17);
  if (settings.adaptive) per_code_twice += 2 * 16;
  if (lookahead) per_code_twice = per_code_twice - 2 * 4 + 1;
  return n * per_code_twice / 2;
}

std::size_t encoder_memory(const Settings& settings) {
  if (settings.validate_wide() != Status::ok) return 0;
  return static_cast<std::size_t>(encoder_table_bytes(settings, UINT64_MAX, false));
}

}  // namespace alzw
