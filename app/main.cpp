#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/everyday/run.h"
#include "app/nine/arguments.h"
#include "app/output_file.h"
#include "app/standard_streams.h"
#include "app/usage.h"

namespace {

constexpr int kExitUsage = 2;

bool is(const char* arg, const char* word) {
  return std::strcmp(arg, word) == 0;
}

// The index of the first argument after the nine-argument form's --trace
// FILE, --trace-every N and --threads N; `nine` is set when the words say
// that form: a --trace or --trace-every among them (the everyday form has
// neither), or the mode word in place of a value (`--threads c ...`, its
// count missing).
int after_nine_prefix(int argc, char** argv, bool& nine) {
  nine = false;
  int i = 1;
  while (i < argc &&
         (is(argv[i], "--trace") || is(argv[i], "--trace-every") || is(argv[i], "--threads"))) {
    nine = nine || !is(argv[i], "--threads") ||
           (i + 1 < argc && (is(argv[i + 1], "c") || is(argv[i + 1], "d")));
    i += 2;
  }
  return i;
}

// The nine-argument form is the mode word `c` or `d`, after any prefix;
// --threads before anything else is the everyday option.
bool nine_argument_form(int argc, char** argv) {
  bool nine = false;
  const int i = after_nine_prefix(argc, argv, nine);
  return nine || (i < argc && (is(argv[i], "c") || is(argv[i], "d")));
}

// Nine or more arguments with TAK or NIE second are the nine-argument form
// with a slip in its mode word (`C`, `x`), refused whole: read as file names
// they would pack the settings' numbers. Any other line is file names, so
// that `alzw *` packs whatever the folder holds.
bool mistyped_nine_arguments(int argc, char** argv) {
  bool nine = false;
  const int i = after_nine_prefix(argc, argv, nine);
  return argc - i >= 9 && (is(argv[i + 1], "TAK") || is(argv[i + 1], "NIE"));
}

}  // namespace

int main(int argc, char** argv) {
  alzw::open_closed_standard_descriptors();
  alzw::remove_output_on_fatal_signals();
  // Every allocation of a run is checked where it is made; this is the last
  // guard, so that no exception ever ends the process.
  std::FILE* console = stdout;
  bool everyday = false;
  try {
    // The mode word tells the two forms apart: the nine-argument program
    // runs byte for byte as it always has.
    if (nine_argument_form(argc, argv)) return alzw::run_nine_arguments(argc, argv, console);
    if (mistyped_nine_arguments(argc, argv) || (argc == 1 && isatty(STDIN_FILENO) == 1)) {
      alzw::print_usage(stdout);
      return kExitUsage;
    }
    everyday = true;
    return alzw::run_everyday(argc, argv);
  } catch (...) {
    if (everyday) {
      std::fputs("alzw: out of memory\n", stderr);
      return 1;
    }
    std::fprintf(console, "Fatal error allocating table space!\n");
    return 1;
  }
}
