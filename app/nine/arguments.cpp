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

bool is_mode_word(const char* word) {
  return is(word, "c") || is(word, "d");
}

bool is_adaptive_word(const char* word) {
  return is(word, "TAK") || is(word, "NIE");
}

// The words from a mode word on read as the nine arguments, whole or cut short.
bool reads_as_nine_arguments(char** words, int count) {
  if (count < 1 || !is_mode_word(words[0])) return false;
  if (count == 1 || is_adaptive_word(words[1])) return true;
  return count >= 3 && reads_as_number(words[2]) && (count < 6 || reads_as_number(words[5]));
}

// The count of --threads: 0 (every core) up to kMostThreadsAccepted.
bool parse_thread_count(const char* word, unsigned& threads) {
  if (*word < '0' || *word > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(word, &end, 10);
  if (errno != 0 || *end != '\0' || n > kMostThreadsAccepted) return false;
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

CommandLine read_command_line(int argc, char** argv) {
  CommandLine line;
  int i = 1;
  int last_threads_value = 0;
  bool traced = false;
  while (i < argc &&
         (is(argv[i], "--trace") || is(argv[i], "--threads") || is(argv[i], "--trace-every"))) {
    const char*& value = is(argv[i], "--trace")     ? line.trace_path
                         : is(argv[i], "--threads") ? line.threads_word
                                                    : line.every_word;
    traced = traced || !is(argv[i], "--threads");
    if (is(argv[i], "--threads")) last_threads_value = i + 1;
    if (i + 1 >= argc || value != nullptr) line.option_slip = true;
    if (i + 1 < argc && value == nullptr) value = argv[i + 1];
    i += 2;
  }
  line.words = argv + (i < argc ? i : argc);
  line.word_count = i < argc ? argc - i : 0;
  if (traced || reads_as_nine_arguments(line.words, line.word_count) ||
      (last_threads_value != 0 &&
       reads_as_nine_arguments(argv + last_threads_value, argc - last_threads_value))) {
    line.form = Form::nine_arguments;
  } else if (line.word_count >= 9 && is_adaptive_word(line.words[1])) {
    line.form = Form::mistyped_nine_arguments;
  }
  return line;
}

int run_nine_arguments(const CommandLine& line, std::FILE*& console) {
  if (line.option_slip) {
    print_usage(stdout);
    return kExitUsage;
  }
  unsigned threads = 0;
  if (line.threads_word != nullptr && !parse_thread_count(line.threads_word, threads)) {
    print_usage(stdout);
    return kExitUsage;
  }
  if (threads == 0) threads = available_cores();
  // Thinning a trace that is not written is a slip, not a setting.
  std::uint64_t trace_every = 1;
  if (line.every_word != nullptr &&
      (line.trace_path == nullptr || !parse_trace_every(line.every_word, trace_every))) {
    print_usage(stdout);
    return kExitUsage;
  }
  char** const words = line.words;
  if (line.word_count < 9 || !is_mode_word(words[0])) {
    print_usage(stdout);
    return kExitUsage;
  }
  const char* input_path = words[7];
  const char* output_path = words[8];
  // Standard output carries the data (or the trace), so the report line and
  // the messages must not mix into it.
  if (is_standard_stream(output_path) ||
      (line.trace_path != nullptr && is_standard_stream(line.trace_path))) {
    console = stderr;
  }
  const Settings settings = read_nine_settings(words[1], words + 2);
  if (words[0][0] == 'c')
    return run_compress(console, input_path, output_path, settings, line.trace_path, threads,
                        trace_every);
  return run_decompress(console, input_path, output_path, settings, line.trace_path, threads,
                        trace_every);
}

}  // namespace alzw
