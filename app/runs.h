#pragma once

#include <cstdio>

#include "app/run_settings.h"

namespace alzw {

// One compress run: prints the report line (input path, "mod." in adaptive
// mode, the bracketed settings, the space saved) to `console`, as every
// message. Returns the
// exit status: 0, or 1 after a "Fatal error" message. A failed run removes
// the packed file it had created. With a `trace_path`, every working progress
// check is written there as CSV (see app/trace.h); the trace is opened before
// any other file, so a bad trace path leaves the output untouched.
int run_compress(std::FILE* console, const char* input_path, const char* output_path,
                 const RunSettings& settings, const char* trace_path = nullptr);

// One decompress run: prints nothing on success. Returns 0, or 1 after a
// "Fatal error" message; the bytes restored before a failure stay. The trace
// is as in run_compress, and equals the compress run's row for row.
int run_decompress(std::FILE* console, const char* input_path, const char* output_path,
                   const RunSettings& settings, const char* trace_path = nullptr);

}  // namespace alzw
