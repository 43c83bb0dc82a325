#include "app/everyday/progress.h"

#include <unistd.h>

#include <cstdio>

namespace alzw {

void Progress::start(const std::string& file_name, std::uint64_t input_size, bool wanted) {
  enabled = wanted && isatty(STDERR_FILENO) == 1;
  name = file_name;
  total = input_size;
  started = std::chrono::steady_clock::now();
  last_shown = started;
  shown = false;
}

void Progress::update(std::uint64_t read, std::uint64_t plain, std::uint64_t packed) {
  if (!enabled) return;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - started).count();
  if (seconds < 1.0 || now - last_shown < std::chrono::milliseconds(200)) return;
  last_shown = now;
  char share[32] = "";
  if (total != 0) std::snprintf(share, sizeof share, " %3.0f%%", 100.0 * read / total);
  // "saved" as -v and -l say it; the speed in plain bytes, whichever way
  // the run codes, so that packing and restoring compare.
  std::fprintf(stderr, "\r\033[K%s: %.1f MB%s, %.2f%% saved, %.1f MB/s", name.c_str(), read / 1e6,
               share, plain == 0 ? 0.0 : 100.0 * (1.0 - static_cast<double>(packed) / plain),
               plain / 1e6 / seconds);
  std::fflush(stderr);
  shown = true;
}

void Progress::finish() {
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown = false;
}

}  // namespace alzw
