#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "alzw/alzw.h"

namespace alzw {

// The line of a run on `name` after `seconds`: the plain bytes coded (or
// restored) so far, their input's share of `total` (0: unknown, no share),
// the space saved over the blocks coded whole (none yet: no figure) and
// the plain bytes coded a second.
std::string progress_line(const std::string& name, std::uint64_t total,
                          const FrameProgress& figures, double seconds);

// A one-line display of a long run on standard error, drawn by a thread of
// its own from what the coder has coded, so that it moves while the calling
// thread waits for a block (or codes one). Shown only when standard error
// is a terminal, once the run has taken a second, every 200 ms; cleared at
// the end, so nothing of it stays in a log.
struct Progress {
  bool enabled = false;
  std::string name;
  std::uint64_t total = 0;  // the input's size, 0 when unknown
  std::chrono::steady_clock::time_point started;
  bool shown = false;  // under mutex while the display runs
  std::function<FrameProgress()> source;
  FrameProgress published;  // what is drawn without a source; under mutex
  bool stopping = false;    // under mutex
  std::mutex mutex;
  std::condition_variable stop_asked;
  std::thread display;

  // Ends the display (and so the calls to the source) when it goes; the
  // line stays until finish().
  struct Watch {
    explicit Watch(Progress* watched) : progress(watched) {}
    ~Watch() { progress->stop(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Progress* progress;
  };

  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { stop(); }

  // Starts a run on `name`; `enabled` only when asked and stderr is a terminal.
  void start(const std::string& file_name, std::uint64_t input_size, bool wanted);

  // Draws the figures of `figures`, called on the display's thread, which
  // must answer until the watch ends; with none, those given to publish().
  [[nodiscard]] Watch watch(std::function<FrameProgress()> figures);
  // The figures of a coder that runs on the calling thread alone.
  void publish(const FrameProgress& figures);

  // Ends the display and clears the line, if one was shown.
  void finish();

 private:
  void stop();
  void draw_until_stopped();
};

}  // namespace alzw
