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
// is a terminal, once a file's run has taken a second, every 200 ms;
// cleared at its end, so nothing of it stays in a log. One serves every
// file of a command line: its thread, started for the first file that
// shows it, waits between them.
struct Progress {
  bool enabled = false;
  // The file's, under mutex while the display runs.
  std::string name;
  std::uint64_t total = 0;  // the input's size, 0 when unknown
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point drawn;
  bool shown = false;
  bool watching = false;
  std::function<FrameProgress()> source;
  FrameProgress published;  // what is drawn without a source
  bool stopping = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::thread display;

  // Ends the calls to the watched source when it goes; the line stays
  // until finish().
  struct Watch {
    explicit Watch(Progress* watched) : progress(watched) {}
    ~Watch() { progress->unwatch(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Progress* progress;
  };

  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // Starts a run on `name`; `enabled` only when asked and stderr is a terminal.
  void start(const std::string& file_name, std::uint64_t input_size, bool wanted);

  // Draws the figures of `figures`, called on the display's thread, which
  // must answer until the watch ends; with none, those given to publish().
  [[nodiscard]] Watch watch(std::function<FrameProgress()> figures);
  // The figures of a coder that runs on the calling thread alone.
  void publish(const FrameProgress& figures);

  // Clears the line, if one was shown.
  void finish();

 private:
  void unwatch();
  void draw_until_stopped();
};

}  // namespace alzw
