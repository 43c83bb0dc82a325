#include "app/nine/arguments.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/nine/runs.h"
#include "app/nine/settings.h"
#include "app/output_file.h"
#include "app/thread_count.h"
#include "app/usage.h"

namespace alzw {

namespace {

constexpr int kExitUsage = 2;

bool is(const char* arg, const char* word) {
  return std::strcmp(arg, word) == 0;
}

// The count of --threads: 0 (every core) up to kMostThreads.
bool parse_thread_count(const char* word, unsigned& threads) {
  if (*word < '0' || *word > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(word, &end, 10);
  if (errno != 0 || *end != '\0' || n > kMostThreads) return false;
  threads = static_cast<unsigned>(n);
  return true;
}

// The count of --trace-every: a whole number from 1.
bool parse_trace_every(const char* word, std::uint64_t& every) {
  if (*word < '0' || *word > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(word, &end, 10);
  if (errno != 0 || *end != '\0' || n == 0) return false;
  every = n;
  return true;
}

}  // namespace

int run_nine_arguments(int argc, char** argv, std::FILE*& console) {
  // --trace FILE, --trace-every N and --threads N come before the mode word,
  // in any order; the nine arguments follow as always.
  const char* trace_path = nullptr;
  const char* threads_word = nullptr;
  const char* every_word = nullptr;
  while (argc >= 2 &&
         (is(argv[1], "--trace") || is(argv[1], "--threads") || is(argv[1], "--trace-every"))) {
    const char*& value = is(argv[1], "--trace")     ? trace_path
                         : is(argv[1], "--threads") ? threads_word
                                                    : every_word;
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
  // Thinning a trace that is not written is a slip, not a setting.
  std::uint64_t trace_every = 1;
  if (every_word != nullptr &&
      (trace_path == nullptr || !parse_trace_every(every_word, trace_every))) {
    print_usage(stdout);
    return kExitUsage;
  }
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
  const Settings settings = read_nine_settings(argv[2], argv + 3);
  if (argv[1][0] == 'c')
    return run_compress(console, input_path, output_path, settings, trace_path, threads,
                        trace_every);
  return run_decompress(console, input_path, output_path, settings, trace_path, threads,
                        trace_every);
}

}  // namespace alzw
