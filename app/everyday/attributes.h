#pragma once

#include "app/everyday/job_files.h"
#include "app/output_file.h"

namespace alzw {

// Gives an output written aside the owner, group and times of its regular
// input before its rename, so that the name never shows others. The owner
// where the process may give it (as root), else the group where it may;
// neither leaves the output the process's own, which is no failure.
void copy_attributes(const FileInput& input, OutputFile& output);

}  // namespace alzw
