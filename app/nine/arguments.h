#pragma once

#include <cstdio>

namespace alzw {

// The nine-argument program: `[--trace FILE] [--trace-every N] [--threads N]
// c|d TAK|NIE max_width keep_threshold keep_width check_interval
// trigger_level input output`, argv[0] being the program's name. Returns the
// exit status: 0, 1 after a "Fatal error" message, 2 after the usage text.
// `console` is where the messages go; it becomes standard error when
// standard output carries the data or the trace.
int run_nine_arguments(int argc, char** argv, std::FILE*& console);

}  // namespace alzw
