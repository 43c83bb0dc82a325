#pragma once

#include <cstdio>

namespace alzw {

// Where the report line and every message go. Standard output unless the run
// sends data there, in which case the run points this at standard error.
std::FILE* console();
void set_console(std::FILE* out);

}  // namespace alzw
