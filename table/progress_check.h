#pragma once

#include "stream/code_stream.h"
#include "table/string_table.h"

namespace alzw {

enum class Side { encoder, decoder };

// The progress check. Both coders call it at matching points (once before the
// first code, once after every code, once after the end code); one call in
// |check_interval| works: it updates the ratio figures in `stream` and, in
// adaptive mode with a full table and a score below the trigger level, prunes
// the table of `side`.
//
// Returns 1 only when a prune was attempted and carried at least one entry.
// Every figure is a 32-bit float computed from the counters in double, so the
// encoder and the decoder (and any two builds) reach the same decision.
int check_progress_call(CodeStream& stream, StringTable& table, Side side);

// The coders call this after every code, so the calls that are known to be
// idle are counted here without a division.
inline int check_progress(CodeStream& stream, StringTable& table, Side side) {
  if (stream.checks_seen < stream.next_working_check) {
    stream.checks_seen += 1;
    return 0;
  }
  return check_progress_call(stream, table, side);
}

}  // namespace alzw
