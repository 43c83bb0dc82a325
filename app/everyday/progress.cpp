#include "app/everyday/progress.h"

#include <unistd.h>

#include <cstdio>

namespace alzw {

std::string progress_line(const std::string& name, std::uint64_t total,
                          const FrameProgress& figures, double seconds) {
  char share[32] = "";
  if (total != 0) std::snprintf(share, sizeof share, " %3.0f%%", 100.0 * figures.input / total);
  // "saved" as -v and -l say it, over what is coded whole; the speed in
  // plain bytes, whichever way the run codes, so that packing and
  // restoring compare.
  char saved[32] = "";
  if (figures.blocks_plain != 0) {
    std::snprintf(saved, sizeof saved, " %.2f%% saved,",
                  100.0 * (1.0 - static_cast<double>(figures.blocks_packed) /
                                     static_cast<double>(figures.blocks_plain)));
  }
  char line[160];
  std::snprintf(line, sizeof line, ": %.1f MB%s,%s %.1f MB/s", figures.plain / 1e6, share, saved,
                figures.plain / 1e6 / seconds);
  return name + line;
}

Progress::~Progress() {
  if (!display.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  display.join();
}

void Progress::start(const std::string& file_name, std::uint64_t input_size, bool wanted) {
  enabled = wanted && isatty(STDERR_FILENO) == 1;
  std::lock_guard<std::mutex> lock(mutex);
  name = file_name;
  total = input_size;
  started = std::chrono::steady_clock::now();
  shown = false;
}

Progress::Watch Progress::watch(std::function<FrameProgress()> figures) {
  if (!enabled) return Watch{this};
  {
    std::lock_guard<std::mutex> lock(mutex);
    source = std::move(figures);
    published = FrameProgress{};
    watching = true;
  }
  changed.notify_all();
  if (!display.joinable()) {
    try {
      display = std::thread([this] { draw_until_stopped(); });
    } catch (...) {
      // No thread to spare: the runs go on without a display.
    }
  }
  return Watch{this};
}

void Progress::publish(const FrameProgress& figures) {
  if (!enabled) return;
  std::lock_guard<std::mutex> lock(mutex);
  published = figures;
}

void Progress::unwatch() {
  std::lock_guard<std::mutex> lock(mutex);
  // The source is called under the lock only: from here on it is not.
  watching = false;
  source = nullptr;
}

void Progress::draw_until_stopped() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping) {
    if (!watching) {
      changed.wait(lock);
      continue;
    }
    const auto due =
        shown ? drawn + std::chrono::milliseconds(200) : started + std::chrono::seconds(1);
    const auto now = std::chrono::steady_clock::now();
    if (now < due) {
      changed.wait_until(lock, due);
      continue;
    }
    const FrameProgress figures = source ? source() : published;
    const double seconds = std::chrono::duration<double>(now - started).count();
    std::fprintf(stderr, "\r\033[K%s", progress_line(name, total, figures, seconds).c_str());
    std::fflush(stderr);
    shown = true;
    drawn = now;
  }
}

void Progress::finish() {
  unwatch();
  std::lock_guard<std::mutex> lock(mutex);
  if (!shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown = false;
}

}  // namespace alzw
