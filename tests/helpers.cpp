/*
 * Runs the compressor and decompressor on whole byte vectors in memory, makes test inputs, and
 * starts the built program as a child process. The in-memory calls follow start, then compress and
 * finish, or start, then decompress until output stops overflowing, and copy status and bit counts
 * into a plain result. Inputs come from seeded generators or from files on disk. Child processes
 * go through posix_spawn: one route returns a pid for the caller to wait on, the other waits and
 * gathers output through a scratch directory that is deleted on return.
 */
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

// POSIX leaves this declaration to the program; it is passed on so that children inherit the
// environment.
extern char** environ;

namespace alzw::test {

namespace {

// The context must be the address of a CheckLog, as the cast is unchecked. Both callers pass the
// log inside their own result, declared before the coder and so outliving it.
void record_check(void* context, const CheckRecord& record) {
  static_cast<CheckLog*>(context)->push_back(record);
}

// A file that can't be opened gives an empty string, not an error.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

EncodeResult encode_bytes(const Bytes& input, const Settings& s, bool log) {
  EncodeResult result;
  Encoder encoder;
  if (log) encoder.set_observer({record_check, &result.checks});
  result.status = encoder.start(s);
  if (result.status != Status::ok) return result;
  // Room for the worst case: 17 bits a byte, and the end.
  result.packed.resize(input.size() * 17 / 8 + 16);
  InBuffer in{input.data(), input.size(), 0};
  OutBuffer out{result.packed.data(), result.packed.size(), 0};
  // needs_input is the normal outcome here, meaning the input was used up. Another status from
  // compress replaces the one from finish, so the earlier failure is what gets reported.
  const Status taken = encoder.compress(in, out);
  result.status = encoder.finish(out);
  if (taken != Status::needs_input) result.status = taken;
  result.packed.resize(out.pos);
  result.plain_bits = encoder.plain_bits();
  result.packed_bits = encoder.packed_bits();
  return result;
}

DecodeResult decode_bytes(const Bytes& packed, const Settings& s, bool log) {
  DecodeResult result;
  Decoder decoder;
  if (log) decoder.set_observer({record_check, &result.checks});
  result.status = decoder.start(s);
  if (result.status != Status::ok) return result;
  InBuffer in{packed.data(), packed.size(), 0};
  Bytes chunk(1 << 16);
  // Each round offers an empty 64 KiB chunk, while `in` keeps its read position between rounds.
  // needs_output means there is more to write; another status, good or bad, ends the loop after
  // its last bytes are kept.
  for (;;) {
    OutBuffer out{chunk.data(), chunk.size(), 0};
    result.status = decoder.decompress(in, out, true);
    result.plain.insert(result.plain.end(), chunk.begin(), chunk.begin() + out.pos);
    if (result.status != Status::needs_output) break;
  }
  result.bad_code = decoder.bad_code_value();
  result.plain_bits = decoder.plain_bits();
  return result;
}

Verdict verdict(const DecodeResult& r) {
  switch (r.status) {
    case Status::end_of_stream:
      return {0, ""};
    case Status::cut_short:
      return {1, "Fatal error: packed file ends before its end code.\n"};
    case Status::bad_code:
      return {1, std::to_string(r.bad_code) + " Fatal error during code expansion.\n"};
    default:
      // -1 marks a status with no exit code and message listed here.
      return {-1, describe(r.status)};
  }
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
  // Takes the top 8 of each draw's 32 bits. The standard fixes mt19937's sequence, so a seed gives
  // the same bytes everywhere.
  for (auto& b : out) b = static_cast<std::uint8_t>(gen() >> 24);
  return out;
}

Bytes repeated(std::size_t n, std::uint8_t byte) {
  return Bytes(n, byte);
}

// Builds a vocabulary of 3000 random words of 2 to 9 letters, then strings them together with
// separators until n bytes are reached. Size and seed decide the result for a given standard
// library; the real distribution's algorithm is left to the implementation.
Bytes prose(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> words;
  for (int w = 0; w < 3000; ++w) {
    std::string word;
    const unsigned length = 2 + gen() % 8;
    for (unsigned k = 0; k < length; ++k) word += static_cast<char>('a' + gen() % 26);
    words.push_back(word);
  }
  std::uniform_real_distribution<double> uniform(0, 1);
  Bytes out;
  out.reserve(n + 16);
  while (out.size() < n) {
    const double x = uniform(gen);
    // Cubing favours low indexes, so some words repeat often: x = 0.5 gives 0.125 * 3000 = 375, so
    // about half the picks fall in the first 375 words.
    const std::string& word = words[static_cast<std::size_t>(x * x * x * words.size())];
    out.insert(out.end(), word.begin(), word.end());
    const unsigned r = gen() % 16;
    out.push_back(r == 0 ? '\n' : r == 1 ? ',' : ' ');
  }
  // The last word and separator can overshoot by up to 9 bytes, within the 16 reserved.
  out.resize(n);
  return out;
}

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = ALZW_CORPUS_DIR;
  std::error_code ec;
  // With the error code, a directory that can't be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting keeps the concatenated corpus the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

Bytes corpus_concatenated() {
  Bytes all;
  for (const auto& path : corpus_files()) {
    const Bytes file = read_file(path);
    all.insert(all.end(), file.begin(), file.end());
  }
  return all;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "alzw-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable buffer.
  path = mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

// Yields nine entries only when settings holds six words, which isn't checked here.
std::vector<std::string> nine_arguments(const std::string& mode, const std::string& settings,
                                        const std::string& in, const std::string& out) {
  std::vector<std::string> a{mode};
  std::string word;
  // The added space flushes the last word; runs of spaces add no empty arguments.
  for (const char c : settings + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      a.push_back(word);
      word.clear();
    }
  }
  a.push_back(in);
  a.push_back(out);
  return a;
}

std::vector<std::string> traced(const std::string& trace, std::vector<std::string> args) {
  args.insert(args.begin(), {"--trace", trace});
  return args;
}

// Returns without waiting, with -1 if the spawn fails. The caller's descriptors stay open in the
// parent, so a pipe's write end must be closed there before its reader can see end of file.
pid_t spawn_program(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<std::string> text{ALZW_PROGRAM};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers aim into the strings of `text`, so it must be complete before this loop and
  // stay unchanged until the spawn.
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, ALZW_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Folds both ways of ending into one number: an exit code as it is, a signal as 128 plus its
// number, so signal 9 gives 137. A pid of -1 from a failed spawn comes back as -1.
int wait_program(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramResult run_program(const std::vector<std::string>& args, const std::string& stdin_path,
                          const std::string& program) {
  ScratchDir scratch;
  // Files rather than pipes, so a child with much output can't block while the parent is still
  // waiting for it.
  const std::string out_path = (scratch / "stdout").string();
  const std::string err_path = (scratch / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  ProgramResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    result.exit_status = wait_program(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read after the child has ended and before `scratch` is destroyed along with these files.
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

}  // namespace alzw::test
