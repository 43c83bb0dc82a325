#include "tests/helpers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "table/string_table.h"

extern char** environ;

namespace alzw::test {

namespace {

void record_check(void* context, const CheckRecord& record) {
  static_cast<CheckLog*>(context)->push_back(record);
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

EncodeResult encode_bytes(const Bytes& input, const Settings& s) {
  EncodeResult result;
  StringTable table(s.max_width);
  set_up(table, s);
  MemoryOutcome m =
      encode_in_memory(input.data(), input.size(), table, {record_check, &result.checks});
  result.packed = std::move(m.output);
  result.plain_bits = m.plain_bits;
  result.packed_bits = m.packed_bits;
  return result;
}

DecodeResult decode_bytes(const Bytes& packed, const Settings& s) {
  DecodeResult result;
  StringTable table(s.max_width);
  set_up(table, s);
  MemoryOutcome m =
      decode_in_memory(packed.data(), packed.size(), table, {record_check, &result.checks});
  result.plain = std::move(m.output);
  result.status = m.decode_status;
  result.console = std::move(m.console);
  result.plain_bits = m.plain_bits;
  return result;
}

Bytes to_bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes read_file(const std::filesystem::path& path) {
  const std::string s = slurp(path);
  return Bytes(s.begin(), s.end());
}

void write_file(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen() >> 24);
  return out;
}

Bytes repeated(std::size_t n, std::uint8_t byte) {
  return Bytes(n, byte);
}

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = ALZW_CORPUS_DIR;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "alzw-test-XXXXXX").string();
  path = mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

ProgramResult run_program(const std::vector<std::string>& args, const std::string& stdin_path) {
  ScratchDir scratch;
  const std::string out_path = (scratch / "stdout").string();
  const std::string err_path = (scratch / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv_text{ALZW_PROGRAM};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  ProgramResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, ALZW_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

}  // namespace alzw::test
