#pragma once

// The table and the packed stream of doc/FORMAT.md sections 3 to 5, written
// plainly for the tests' second encoders, without adaptive mode (where the
// checks decide nothing): a map for the table, the width rule and the end as
// written there, and a bit string cut into bytes most significant bit first.

#include <bit>
#include <cstdint>
#include <unordered_map>

#include "tests/helpers.h"

namespace alzw::test {

struct ReferenceStream {
  explicit ReferenceStream(int widest) : max_width(widest) {}

  int max_width;
  int width = 9;
  std::uint32_t next_free = 256;
  std::unordered_map<std::uint64_t, std::uint32_t> table;  // prefix << 8 | byte -> code
  Bytes out;
  std::uint64_t bits = 0;

  static std::uint32_t ones(int w) { return (std::uint32_t{1} << w) - 1; }

  // The code of `prefix` + `byte`, or -1.
  std::int64_t find(std::uint32_t prefix, std::uint8_t byte) const {
    const auto found = table.find(std::uint64_t{prefix} << 8 | byte);
    return found == table.end() ? std::int64_t{-1} : std::int64_t{found->second};
  }

  // Writes `code` at the width the table has given it, then makes the entry
  // `code` + `byte` while the table has room (a second code for a string
  // already there keeps the map's first one).
  void write(std::uint32_t code, std::uint8_t byte) {
    if (next_free <= ones(max_width) - 1) {
      if (next_free == ones(width)) next_free += 1;
      table.emplace(std::uint64_t{code} << 8 | byte, next_free);
      next_free += 1;
      fit(next_free - 1);
    }
    put(code, width);
  }

  // The last string's code, the end code and a code of zeros; the bits
  // short of a byte are dropped.
  Bytes finish(std::uint32_t final_code) {
    fit(std::uint64_t{next_free} + 1);
    put(final_code, width);
    fit(std::uint64_t{next_free} + 2);
    put(ones(width), width);
    put(0, width + 1);
    out.resize(static_cast<std::size_t>(bits / 8));
    return out;
  }

 private:
  void fit(std::uint64_t v) {
    const int n = std::bit_width(v);
    if (n <= max_width) width = n;
    if (width < 9) width = 9;
  }

  void put(std::uint32_t code, int w) {
    for (int i = w - 1; i >= 0; --i) {
      if (bits % 8 == 0) out.push_back(0);
      if ((code >> i) & 1) out.back() |= static_cast<std::uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
  }
};

}  // namespace alzw::test
