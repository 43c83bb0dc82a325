#pragma once

// What the in-process benchmarks share: the corpus folder they read and
// Google Benchmark's start.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace alzw::bench {

// Takes --corpus=DIR out of the arguments (else $ALZW_BENCH_CORPUS, else
// the build's ALZW_BENCH_CORPUS_DIR), hands the rest to Google Benchmark and
// lists the folder's files in name order. Returns 0 with `paths` filled, or
// the exit status after a message naming `program`.
int start(int argc, char** argv, const char* program, std::vector<std::filesystem::path>& paths);

// The whole file; false when it cannot be read.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& data);

}  // namespace alzw::bench
