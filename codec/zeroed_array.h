#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

namespace alzw {

// A fixed-length array of a trivial type that starts all zero. It comes from
// calloc, so a large one is fresh zero pages that take no memory until they
// are written: the side of a run that never touches it pays nothing for it.
template <typename T>
struct ZeroedArray {
  static_assert(std::is_trivial_v<T>);

  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> items;
  std::size_t length = 0;

  // Replaces the contents by `n` zero elements; false when out of memory.
  bool allocate(std::size_t n) {
    items.reset(static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T))));
    length = items ? n : 0;
    return items != nullptr;
  }

  // Keeps an array of exactly `n` elements as it is (a restart clears what
  // it used), else allocates as above.
  bool keep_or_allocate(std::size_t n) { return length == n || allocate(n); }

  // Makes room for at least `n` elements, keeping the ones there are (the
  // new ones zero); false, and nothing changed, when out of memory.
  bool grow(std::size_t n) {
    if (length >= n) return true;
    ZeroedArray wider;
    if (!wider.allocate(n)) return false;
    if (length != 0) std::memcpy(wider.items.get(), items.get(), length * sizeof(T));
    *this = std::move(wider);
    return true;
  }

  void clear() {
    if (length != 0) std::memset(items.get(), 0, length * sizeof(T));
  }

  T* data() { return items.get(); }
  const T* data() const { return items.get(); }
  std::size_t size() const { return length; }
  T& operator[](std::size_t i) { return items[i]; }
  const T& operator[](std::size_t i) const { return items[i]; }
};

}  // namespace alzw
