#pragma once

#include <cstdint>
#include <string>

#include "app/everyday/frame_files.h"

namespace alzw {

// Says how the run on the input `shown` ended, naming the output as
// `out_shown` for a write error; true, saying nothing, when it succeeded.
// `memory_limit` is the one a refused block was over.
bool report_outcome(const FrameRun& run, const std::string& shown, const std::string& out_shown,
                    std::uint64_t memory_limit);

// -v's line after a packed or restored file: the share saved, the sizes from
// input to output, and the output's name (none for standard output).
void report_saved(const FrameRun& run, bool packed, const std::string& shown,
                  const std::string& output_name);

}  // namespace alzw
