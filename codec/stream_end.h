#pragma once

#include <cstdint>

#include "codec/string_table.h"
#include "stream/code_space.h"

namespace alzw {

// How every packed stream ends, whichever coder chose its codes: the last
// string's code (-1, all ones, for an empty input), the end code and a code
// of zeros as uncounted padding. The decoder reads the last two codes as if
// an entry had been assigned before each of them, so they go out in the
// widths it will expect. `write(code, width, counted)` puts a code out;
// `check()` makes a progress check and says whether it pruned.
template <typename Write, typename Check>
void write_stream_end(StringTable& table, std::int32_t final_code, bool pruned_after_code,
                      Write write, Check check) {
  if (!pruned_after_code) table.fit_width(std::uint64_t{table.state.next_free} + 1);
  if (final_code > 255) table.count_use(static_cast<std::uint32_t>(final_code));
  write(static_cast<std::uint32_t>(final_code), table.state.width, true);
  if (!check()) table.fit_width(std::uint64_t{table.state.next_free} + 2);
  const int width = table.state.width;
  write(all_ones(width), width, true);
  write(0, width + 1, false);
  check();
}

}  // namespace alzw
