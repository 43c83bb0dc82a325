#pragma once

#include <cstdint>

#include "alzw/alzw.h"
#include "app/file_open.h"

namespace alzw {

// The CSV trace of a run: a header row, then one row per working progress
// check as the observer reports it. The decoder makes the same checks as the
// encoder, so the trace of a decompress run equals that of the compress run.
//
// The table's next_free and width are left out on purpose: the decoder
// completes each entry one code after the encoder makes it and sets the width
// of the next code one code earlier, so those two differ by one step between
// the sides, while every column below, which drives the decisions, is equal.
struct TraceFile {
  std::FILE* console = stdout;  // where the messages go
  FileHandle file;
  bool failed = false;

  static constexpr const char* kHeader =
      "check,plain_bits,packed_bits,ratio,change,score,table_full,kept,roots\n";

  // Opens `path` ("-" is standard output) and writes the header. Refuses a
  // path that names the run's input or output, which it would destroy.
  // Prints the message and returns 1 on failure.
  int open(const char* path, const char* input_path, const char* output_path);

  // The observer to set on the run's coder.
  CheckObserver observer() { return CheckObserver{on_check, this}; }

  // Flushes and closes the trace; prints "Fatal error writing trace file.\n"
  // and returns 1 when any row did not reach the file.
  int finish();

  static void on_check(void* context, const CheckRecord& record);
};

}  // namespace alzw
