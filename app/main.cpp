#include <cstdio>
#include <cstring>

#include "app/file_open.h"
#include "app/run_settings.h"
#include "app/runs.h"
#include "app/usage.h"

namespace {

constexpr int kExitUsage = 2;

bool is(const char* arg, const char* word) {
  return std::strcmp(arg, word) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace alzw;
  if (argc >= 2 && (is(argv[1], "--help") || is(argv[1], "-h"))) {
    print_usage(stdout);
    return 0;
  }
  if (argc >= 2 && is(argv[1], "--version")) {
    std::printf("alzw %s\n", ALZW_VERSION);
    return 0;
  }
  // --trace FILE comes before the mode word; the nine arguments follow as always.
  const char* trace_path = nullptr;
  if (argc >= 2 && is(argv[1], "--trace")) {
    if (argc < 3) {
      print_usage(stdout);
      return kExitUsage;
    }
    trace_path = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 10 || (!is(argv[1], "c") && !is(argv[1], "d"))) {
    print_usage(stdout);
    return kExitUsage;
  }
  RunSettings settings = default_settings();
  if (is(argv[2], "TAK")) {
    settings[0] = "1";
  } else if (is(argv[2], "NIE")) {
    settings[0] = "0";
  }
  for (int i = 1; i < 6; ++i) settings[i] = argv[i + 2];
  const char* input_path = argv[8];
  const char* output_path = argv[9];
  // Standard output carries the data (or the trace), so the report line and
  // the messages must not mix into it.
  std::FILE* console = stdout;
  if (is_standard_stream(output_path) ||
      (trace_path != nullptr && is_standard_stream(trace_path))) {
    console = stderr;
  }
  if (argv[1][0] == 'c') {
    return run_compress(console, input_path, output_path, settings, trace_path);
  }
  return run_decompress(console, input_path, output_path, settings, trace_path);
}
