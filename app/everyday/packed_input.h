#pragma once

#include <cstdint>
#include <vector>

#include "alzw/alzw.h"
#include "app/everyday/frame_files.h"
#include "app/everyday/progress.h"
#include "app/file_pump.h"

namespace alzw {

// Restores what `in` holds into `out` (no descriptor: only checks it):
// frames, or a .Z file when its first two bytes are 1F 9D. The bytes, not
// the name, tell them apart; anything else is refused as no frame, as
// before .Z was read.
FrameRun read_packed(FileReader& in, FileWriter& out, unsigned workers, std::uint64_t memory_limit,
                     Progress& progress);

// Lists what `in` holds: the frames' headers and trailers, or a .Z file,
// which records neither its plain size nor a check, so it is restored
// without writing to count its bytes.
FrameRun list_packed(FileReader& in, std::vector<BlockInfo>* blocks);

}  // namespace alzw
