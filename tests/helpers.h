#pragma once

// Shared test helpers: coding in memory through alzw.h, running the real
// program, and scratch files.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "alzw/alzw.h"

namespace alzw::test {

using Bytes = std::vector<std::uint8_t>;

// Every working progress check of one coding, as the observer saw it.
using CheckLog = std::vector<CheckRecord>;

struct EncodeResult {
  Bytes packed;
  Status status = Status::ok;  // what finish returned
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;
  CheckLog checks;
};

struct DecodeResult {
  Bytes plain;
  Status status = Status::ok;
  std::uint32_t bad_code = 0;  // the refused code, for bad_code
  std::uint64_t plain_bits = 0;
  CheckLog checks;
};

// The one in-memory coding helper: the whole input in one call of the
// streaming coder, with an observer logging the checks unless `log` is false.
EncodeResult encode_bytes(const Bytes& input, const Settings& settings, bool log = true);
DecodeResult decode_bytes(const Bytes& packed, const Settings& settings, bool log = true);

// The message and exit status the decompress run gives for a decoding.
struct Verdict {
  int exit_status;
  std::string message;
};
Verdict verdict(const DecodeResult& result);

Bytes to_bytes(const std::string& text);
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& data);

// Deterministic test inputs.
Bytes random_bytes(std::size_t n, std::uint32_t seed);
Bytes repeated(std::size_t n, std::uint8_t byte);
// Words from a fixed vocabulary of 3000, common ones far more often, with
// spaces, commas and line breaks: compresses like English text without the
// corpus.
Bytes prose(std::size_t n, std::uint32_t seed);

// The shared corpus at the top level (small real files), or empty if absent.
std::vector<std::filesystem::path> corpus_files();
// Those files one after another, in that order; empty without the corpus.
Bytes corpus_concatenated();

// A fresh scratch folder, removed when the object goes.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// A command line of the nine-argument form: the mode word, the adaptive word
// and the five numbers of `settings` ("TAK 12 0 0 10 0"), then the two paths.
std::vector<std::string> nine_arguments(const std::string& mode, const std::string& settings,
                                        const std::string& in, const std::string& out);

// The same line behind "--trace FILE".
std::vector<std::string> traced(const std::string& trace, std::vector<std::string> args);

struct ProgramResult {
  int exit_status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the built alzw (or `program`) with `args`, standard input from
// `stdin_path` (or /dev/null), and collects its exit status and both output
// streams.
// Starts the built alzw with `args` and the given descriptors as its standard
// streams; -1 when it cannot be started.
pid_t spawn_program(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd);

// Waits for a started program: its exit status, or 128 + the signal that
// ended it (-1 when there is no such process).
int wait_program(pid_t pid);

ProgramResult run_program(const std::vector<std::string>& args,
                          const std::string& stdin_path = "/dev/null",
                          const std::string& program = ALZW_PROGRAM);

}  // namespace alzw::test
