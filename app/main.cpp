#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/block_pipeline.h"
#include "app/front_end.h"
#include "app/output_file.h"
#include "app/run_settings.h"
#include "app/runs.h"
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

// The count of --threads: 0 (every core) up to the most the everyday form's
// -T takes.
bool parse_thread_count(const char* word, unsigned& threads) {
  if (*word < '0' || *word > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(word, &end, 10);
  if (errno != 0 || *end != '\0' || n > 4096) return false;
  threads = static_cast<unsigned>(n);
  return true;
}

// A line of nine or more arguments that looks like the nine-argument form
// with a slip in its mode word (`C`, `x`) or with TAK/NIE in second place is
// refused whole: read as file names it would pack the settings' numbers.
bool mistyped_nine_arguments(int argc, char** argv) {
  return argc >= 10 && (std::strlen(argv[1]) == 1 || is(argv[2], "TAK") || is(argv[2], "NIE"));
}

// The nine-argument program; `console` is where its messages go.
int run_nine_arguments(int argc, char** argv, std::FILE*& console) {
  using namespace alzw;
  // --trace FILE and --threads N come before the mode word, in either order;
  // the nine arguments follow as always.
  const char* trace_path = nullptr;
  const char* threads_word = nullptr;
  while (argc >= 2 && (is(argv[1], "--trace") || is(argv[1], "--threads"))) {
    const char*& value = is(argv[1], "--trace") ? trace_path : threads_word;
    if (argc < 3 || value != nullptr) {
      print_usage(stdout);
      return kExitUsage;
    }
    value = argv[2];
    argc -= 2;
    argv += 2;
  }
  unsigned threads = 0;
  if (threads_word != nullptr && !parse_thread_count(threads_word, threads)) {
    print_usage(stdout);
    return kExitUsage;
  }
  if (threads == 0) threads = available_cores();
  if (argc < 10 || (!is(argv[1], "c") && !is(argv[1], "d"))) {
    print_usage(stdout);
    return kExitUsage;
  }
  const char* input_path = argv[8];
  const char* output_path = argv[9];
  // Standard output carries the data (or the trace), so the report line and
  // the messages must not mix into it.
  if (is_standard_stream(output_path) ||
      (trace_path != nullptr && is_standard_stream(trace_path))) {
    console = stderr;
  }
  RunSettings settings = default_settings();
  if (is(argv[2], "TAK")) {
    settings[0] = "1";
  } else if (is(argv[2], "NIE")) {
    settings[0] = "0";
  }
  for (int i = 1; i < 6; ++i) settings[i] = argv[i + 2];
  if (argv[1][0] == 'c')
    return run_compress(console, input_path, output_path, settings, trace_path, threads);
  return run_decompress(console, input_path, output_path, settings, trace_path, threads);
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  alzw::remove_output_on_fatal_signals();
  // Every allocation of a run is checked where it is made; this is the last
  // guard, so that no exception ever ends the process.
  std::FILE* console = stdout;
  bool front_end = false;
  try {
    // The first argument tells the two forms apart: the mode word (or
    // --trace or --threads before it) is the nine-argument program, byte for
    // byte.
    if (argc >= 2 && (is(argv[1], "c") || is(argv[1], "d") || is(argv[1], "--trace") ||
                      is(argv[1], "--threads"))) {
      return run_nine_arguments(argc, argv, console);
    }
    if (mistyped_nine_arguments(argc, argv) || (argc == 1 && isatty(STDIN_FILENO) == 1)) {
      alzw::print_usage(stdout);
      return kExitUsage;
    }
    front_end = true;
    return alzw::run_front_end(argc, argv);
  } catch (...) {
    if (front_end) {
      std::fputs("alzw: out of memory\n", stderr);
      return 1;
    }
    std::fprintf(console, "Fatal error allocating table space!\n");
    return 1;
  }
}
