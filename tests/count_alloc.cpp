// Preloaded into the program by the tests to count its large allocations:
// at exit it writes to the file ALZW_TEST_COUNT_TO how many malloc, calloc,
// realloc or mmap calls asked for ALZW_TEST_COUNT_FROM bytes or more.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {

void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

static std::atomic<unsigned long> large_calls{0};

static void count(std::size_t size) {
  static const std::size_t from = [] {
    const char* text = std::getenv("ALZW_TEST_COUNT_FROM");
    return text == nullptr ? static_cast<std::size_t>(-1) : std::strtoull(text, nullptr, 10);
  }();
  if (size >= from) large_calls.fetch_add(1);
}

void* malloc(std::size_t size) {
  count(size);
  return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
  if (size == 0 || n <= static_cast<std::size_t>(-1) / size) count(n * size);
  return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) {
  count(size);
  return __libc_realloc(p, size);
}

void* mmap(void* at, std::size_t size, int protection, int flags, int fd, off_t offset) {
  count(size);
  return reinterpret_cast<void*>(syscall(SYS_mmap, at, size, protection, flags, fd, offset));
}

__attribute__((destructor)) static void write_count() {
  const char* path = std::getenv("ALZW_TEST_COUNT_TO");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%lu\n", large_calls.load());
  if (n > 0) (void)!write(fd, text, static_cast<std::size_t>(n));
  close(fd);
}
}
