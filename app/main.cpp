#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/everyday/run.h"
#include "app/nine/arguments.h"
#include "app/output_file.h"
#include "app/usage.h"

namespace {

constexpr int kExitUsage = 2;

bool is(const char* arg, const char* word) {
  return std::strcmp(arg, word) == 0;
}

// A standard descriptor closed by the caller would be handed to the first
// file opened, and the report line or the trace would land inside it.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// A line of nine or more arguments that looks like the nine-argument form
// with a slip in its mode word (`C`, `x`) or with TAK/NIE in second place is
// refused whole: read as file names it would pack the settings' numbers.
bool mistyped_nine_arguments(int argc, char** argv) {
  return argc >= 10 && (std::strlen(argv[1]) == 1 || is(argv[2], "TAK") || is(argv[2], "NIE"));
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  alzw::remove_output_on_fatal_signals();
  // Every allocation of a run is checked where it is made; this is the last
  // guard, so that no exception ever ends the process.
  std::FILE* console = stdout;
  bool everyday = false;
  try {
    // The first argument tells the two forms apart: the mode word (or
    // --trace, --trace-every or --threads before it) is the nine-argument
    // program, byte for byte.
    if (argc >= 2 && (is(argv[1], "c") || is(argv[1], "d") || is(argv[1], "--trace") ||
                      is(argv[1], "--trace-every") || is(argv[1], "--threads"))) {
      return alzw::run_nine_arguments(argc, argv, console);
    }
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
