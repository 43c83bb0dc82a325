#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

namespace alzw {

// Zeroed arrays asked for with huge pages are mapped on their own, starting
// at a huge-page boundary and marked for huge pages where the system has
// them: a coder's index is read at random, one access a byte, and with small
// pages most of those accesses also miss the address cache. Only arrays read
// that way ask, as a huge page is resident whole once touched. Below a huge
// page nothing is gained. Returns null when out of memory; free with
// unmap_zeroed. Without `huge_pages`, a mapping of small pages: for an array
// written only in part, whose untouched pages then cost nothing.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t mapped_length(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

inline void* map_zeroed(std::size_t bytes, bool huge_pages = true) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  const std::size_t length = mapped_length(bytes);
  // Room to start at a huge-page boundary, when huge pages are asked for.
  const std::size_t reserve = huge_pages ? length + kHugePage : length;
  void* const p =
      mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned =
      huge_pages ? (at + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1) : at;
  if (aligned != at) munmap(p, aligned - at);
  const std::size_t after = reserve - (aligned - at) - length;
  if (after != 0) munmap(reinterpret_cast<void*>(aligned + length), after);
#ifdef MADV_HUGEPAGE
  if (huge_pages) madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

inline void unmap_zeroed(void* p, std::size_t bytes) {
  munmap(p, mapped_length(bytes));
}

// A fixed-length array of a trivial type that starts all zero. It comes from
// calloc (or a mapping of its own, above), so a large one is fresh zero pages that take no memory
// until they are written: the side of a run that never touches it pays nothing for it.
template <typename T>
struct ZeroedArray {
  static_assert(std::is_trivial_v<T>);

  struct Free {
    std::size_t mapped = 0;  // the bytes of a mapped array, 0 for one from calloc
    void operator()(T* p) const {
      if (mapped != 0) {
        unmap_zeroed(p, mapped);
      } else {
        std::free(p);
      }
    }
  };
  std::unique_ptr<T[], Free> items;
  std::size_t length = 0;

  // Replaces the contents by `n` zero elements, in huge pages if asked and
  // large enough; false when out of memory.
  bool allocate(std::size_t n, bool huge_pages = false) {
    return allocate_as(n, huge_pages ? Pages::huge : Pages::heap);
  }

  // The same in a mapping of its own in small pages when large enough, for
  // an array written only as far as it is used: its untouched pages cost
  // nothing, where calloc clears every page of heap memory it hands out
  // again. Below a huge page that clearing costs less than a mapping.
  bool allocate_mapped(std::size_t n) { return allocate_as(n, Pages::small); }

  // Keeps an array of exactly `n` elements as it is (a restart clears what
  // it used), else allocates as above.
  bool keep_or_allocate(std::size_t n, bool huge_pages = false) {
    return length == n || allocate(n, huge_pages);
  }
  bool keep_or_map(std::size_t n) { return length == n || allocate_mapped(n); }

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

 private:
  enum class Pages { heap, huge, small };

  bool allocate_as(std::size_t n, Pages pages) {
    items.reset();
    length = 0;
    if (n > SIZE_MAX / sizeof(T)) return false;
    const std::size_t bytes = n * sizeof(T);
    const bool map = pages != Pages::heap && bytes >= kHugePage;
    void* const p =
        map ? map_zeroed(bytes, pages == Pages::huge) : std::calloc(n == 0 ? 1 : n, sizeof(T));
    items = std::unique_ptr<T[], Free>(static_cast<T*>(p), Free{map ? bytes : 0});
    length = items ? n : 0;
    return items != nullptr;
  }
};

}  // namespace alzw
