#pragma once

#include "app/everyday/frame_files.h"
#include "app/everyday/progress.h"
#include "app/file_pump.h"

namespace alzw {

// Restores the .Z file `in`, its magic read already, into `out` (no
// descriptor: only checks it, or counts its bytes for a listing).
FrameRun read_z(FileReader& in, FileWriter& out, Progress& progress);

}  // namespace alzw
