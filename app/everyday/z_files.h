#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "alzw/alzw.h"
#include "app/everyday/frame_files.h"
#include "app/everyday/progress.h"

namespace alzw {

// The name compress gives its files; restoring strips it as it does the
// frame's suffix, whatever -S says.
inline const std::string kZSuffix = ".Z";

// Restores what `in` holds into `out` (none: only checks it): frames, or a
// .Z file when its first two bytes are 1F 9D. The bytes, not the name, tell
// them apart; anything else is refused as no frame, as before .Z was read.
FrameRun read_packed(std::FILE* in, std::FILE* out, unsigned workers, std::uint64_t memory_limit,
                     Progress& progress);

// Lists what `in` holds: the frames' headers and trailers, or a .Z file,
// which records neither its plain size nor a check, so it is restored
// without writing to count its bytes.
FrameRun list_packed(std::FILE* in, std::vector<BlockInfo>* blocks);

}  // namespace alzw
