#pragma once

#include <cstdio>

namespace alzw {

// The usage text: the command line, each setting with its default and
// meaning, examples, and the reminder that a packed file stores no settings.
void print_usage(std::FILE* out);

}  // namespace alzw
