#pragma once

#include <cstdint>
#include <new>
#include <vector>

namespace alzw {

// Sizes a byte buffer without throwing: an allocation failure is a false
// result, which the run reports as such.
inline bool allocate_buffer(std::vector<std::uint8_t>& buffer, std::size_t size) {
  try {
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace alzw
