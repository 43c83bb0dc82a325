#include <unistd.h>

#include <cstdio>

#include "app/everyday/run.h"
#include "app/heap.h"
#include "app/nine/arguments.h"
#include "app/output_file.h"
#include "app/standard_streams.h"
#include "app/usage.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  alzw::open_closed_standard_descriptors();
  alzw::remove_output_on_fatal_signals();
  alzw::keep_freed_memory_between_files();
  // Every allocation of a run is checked where it is made; this is the last
  // guard, so that no exception ever ends the process.
  std::FILE* console = stdout;
  bool everyday = false;
  try {
    // The words alone tell the two forms apart; see read_command_line.
    const alzw::CommandLine line = alzw::read_command_line(argc, argv);
    if (line.form == alzw::Form::nine_arguments) return alzw::run_nine_arguments(line, console);
    if (line.form == alzw::Form::mistyped_nine_arguments ||
        (argc == 1 && isatty(STDIN_FILENO) == 1)) {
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
