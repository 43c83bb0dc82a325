// Preloaded into the program by the tests to make allocations fail: every
// malloc, calloc or realloc of ALZW_TEST_FAIL_FROM bytes or more returns
// null, as it would once memory runs out. Smaller ones (the C library's own)
// go through.

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

static bool too_large(std::size_t size) {
  static const std::size_t limit = [] {
    const char* text = std::getenv("ALZW_TEST_FAIL_FROM");
    return text == nullptr ? static_cast<std::size_t>(-1) : std::strtoull(text, nullptr, 10);
  }();
  return size >= limit;
}

void* malloc(std::size_t size) {
  if (too_large(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  if (too_large(count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  if (too_large(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

}  // extern "C"
