#include <algorithm>
#include <cstdint>
#include <limits>

#include "alzw/alzw.h"
#include "stream/code_space.h"

namespace alzw {

std::size_t compress_bound(std::size_t plain_size, const Settings& settings) {
  // Refused settings write nothing; the widest codes bound them all the same.
  const int max_width = settings.validate_wide() == Status::ok ? settings.max_width : kMaxWidth;
  const std::uint64_t n = plain_size;
  if (n == 0) return 3;  // END, the end code and padding: FF FF C0
  // Beyond this the bytes below would not fit in 64 bits; no buffer that
  // large exists anyway.
  if (n > (std::uint64_t{1} << 62)) return std::numeric_limits<std::size_t>::max();

  // Bytes 1 to n - 1 each end a code that assigns the next table code and is
  // written in that code's width: level w holds the codes 2^(w-1) to
  // 2^w - 2, and the top level also every code once the table is frozen.
  // Whole groups of 8 codes give whole bytes, so only the rest is kept in bits.
  std::uint64_t codes = n - 1;
  std::uint64_t bytes = 0;
  std::uint64_t bits = 0;
  std::uint32_t last = 255;  // the last table code assigned, 255 for none
  for (int width = 9; width <= max_width && codes > 0; ++width) {
    const std::uint64_t level = (std::uint64_t{1} << (width - 1)) - 1;
    const std::uint64_t here = width < max_width ? std::min(codes, level) : codes;
    bytes += here / 8 * width;
    bits += here % 8 * width;
    last =
        static_cast<std::uint32_t>((std::uint64_t{1} << (width - 1)) - 1 + std::min(here, level));
    codes -= here;
  }
  // The final code and the end code in the widths the decoder reads them
  // with; then the end code's width plus one of padding.
  const int last_width = fitted_width(last, max_width, 9);
  const int final_width = fitted_width(std::uint64_t{last} + 2, max_width, last_width);
  const int end_width = fitted_width(std::uint64_t{last} + 3, max_width, last_width);
  bits += final_width + 2 * end_width + 1;
  bytes += bits / 8;
  if (bytes > std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(bytes);
}

}  // namespace alzw
