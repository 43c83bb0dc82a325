#pragma once

#include <cstdio>

namespace alzw {

// The usage text: the command line, each setting with its default, an example.
void print_usage(std::FILE* out);

}  // namespace alzw
