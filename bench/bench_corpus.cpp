/*
 * Sets up an in-process benchmark: start() settles the corpus folder, passes the other arguments
 * on and lists the files, which read_file() can then load.
 */
#include "bench/bench_corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace alzw::bench {

int start(int argc, char** argv, const char* program, std::vector<std::filesystem::path>& paths) {
  // --corpus=DIR is ours; the rest go to Google Benchmark.
  std::string corpus = ALZW_BENCH_CORPUS_DIR;
  // An empty variable counts as unset. The argument loop runs afterwards, so --corpus= overrides
  // it, and the last one given wins.
  if (const char* env = std::getenv("ALZW_BENCH_CORPUS"); env != nullptr && *env != '\0') {
    corpus = env;
  }
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
      corpus = argv[i] + 9;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  // Initialize removes the flags it knows and lowers count; anything left after the program name
  // ends the start with status 2.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  std::error_code error;
  paths.clear();
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception, and the test below reports it.
  for (const auto& entry : std::filesystem::directory_iterator(corpus, error)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  if (error || paths.empty()) {
    std::fprintf(stderr, "%s: no files in %s%s%s\n", program, corpus.c_str(), error ? ": " : "",
                 error ? error.message().c_str() : "");
    return 1;
  }
  // Directory order is unspecified; sorting keeps runs comparable.
  std::sort(paths.begin(), paths.end());
  return 0;
}

bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& data) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace alzw::bench
