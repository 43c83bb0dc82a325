#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "alzw/alzw.h"

namespace alzw {

// Owns one FILE*; closes it when it goes out of scope. close() reports
// whether the close succeeded, so that a failed final write is not lost.
struct FileHandle {
  std::FILE* file = nullptr;
  bool owned = true;  // false for the process's standard streams

  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  // Returns 0, or non-zero when closing (and so the last flush) failed. A
  // standard stream is only flushed: the process still owns it.
  int close();
};

// The CSV trace of a run: a header row, then one row per working progress
// check as the observer reports it, or with `every` above 1 only every
// every-th check, each prune attempt, each check where the table became full
// or stopped being full, and the last check. The decoder makes the same
// checks as the encoder, so the trace of a decompress run equals that of the
// compress run.
//
// The table's next_free and width are left out on purpose: the decoder
// completes each entry one code after the encoder makes it and sets the width
// of the next code one code earlier, so those two differ by one step between
// the sides, while every column below, which drives the decisions, is equal.
struct TraceFile {
  std::FILE* console = stdout;  // where the messages go
  FileHandle file;
  const char* path = nullptr;
  bool to_stdout = false;
  struct stat identity {};
  bool created = false;  // the file did not exist before open()
  bool started = false;
  bool failed = false;
  std::uint64_t every = 1;  // write every every-th check
  std::uint64_t seen = 0;   // checks reported so far
  bool was_full = false;    // table_full of the previous check
  // The latest check left out, written by finish() so that the trace ends
  // where the run does.
  CheckRecord held{};
  bool holding = false;

  static constexpr const char* kHeader =
      "check,plain_bits,packed_bits,ratio,change,score,table_full,kept,roots\n";

  TraceFile(const char* trace_path, std::uint64_t every_nth, std::FILE* messages)
      : console(messages), path(trace_path), every(every_nth) {}
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  // A trace that never started is removed again if open() created it.
  ~TraceFile();

  // Opens `path` ("-" is standard output) without truncating it, so that the
  // run can first make sure it is neither its input nor its output. Prints
  // "Fatal error opening trace file.\n" and returns 1 on failure.
  int open();

  // Empties the file and writes the header: the run is about to start.
  void start();

  // The observer to set on the run's coder.
  CheckObserver observer() { return CheckObserver{on_check, this}; }

  // Writes the check left out last, flushes and closes the trace; prints "Fatal error writing trace
  // file.\n" and returns 1 when any row did not reach the file.
  int finish();

  static void on_check(void* context, const CheckRecord& record);
  void write_row(const CheckRecord& record);
};

}  // namespace alzw
