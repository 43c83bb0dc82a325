#pragma once

#include <cstdint>
#include <cstdio>

#include "app/nine/settings.h"

namespace alzw {

// One compress run: prints the report line (input path, "mod." in adaptive
// mode, the bracketed settings, the space saved) to `console`, as every
// message. Returns the exit status: 0, or 1 after a "Fatal error" message.
// The packed file is written aside and renamed onto `output_path` only once
// it is whole, so a failed run leaves that name as it was. With a
// `trace_path`, every working progress check is written there as CSV (see
// app/nine/trace.h); the trace is checked against both files before anything is
// written; `trace_every` above 1 thins it (see TraceFile). `threads` code
// the stretches where the table is frozen; the packed bytes, the report line
// and the trace are the same for any count.
int run_compress(std::FILE* console, const char* input_path, const char* output_path,
                 const Settings& settings, const char* trace_path = nullptr, unsigned threads = 1,
                 std::uint64_t trace_every = 1);

// One decompress run: prints nothing on success. Returns 0, or 1 after a
// "Fatal error" message, or 2 after the warning that bytes follow the
// stream's end, whose restored file is kept. A restored file is written aside
// like the packed one; only a direct output (standard output, a device) keeps
// the bytes restored before a failure. The trace is as in run_compress, and equals the
// compress run's row for row.
int run_decompress(std::FILE* console, const char* input_path, const char* output_path,
                   const Settings& settings, const char* trace_path = nullptr, unsigned threads = 1,
                   std::uint64_t trace_every = 1);

}  // namespace alzw
