// Feeds files to a fuzz target without libFuzzer, so that an ordinary test
// build (any compiler, under its sanitizers too) replays the committed seeds.
//
//   alzw_replay_<target> PATH...     (a folder stands for the files in it)
//
// Each input runs in a process of its own: a broken check aborts, a
// sanitizer report exits, and either way the driver still names the input
// and goes on with the rest.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files a path stands for, a folder's in name order so that runs compare.
bool collect(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    if (!fs::is_regular_file(path, error)) {
      std::fprintf(stderr, "%s: not a file or folder\n", path.c_str());
      return false;
    }
    inputs.push_back(path);
    return true;
  }
  std::vector<fs::path> found;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) found.push_back(it->path());
  }
  if (error) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

// Exactly the file's size, as libFuzzer gives it, so that a read past the end
// is a read past the allocation.
bool read_whole(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (!in || error) return false;
  bytes.assign(size, 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  return static_cast<std::uintmax_t>(in.gcount()) == size;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "wait status " + std::to_string(status);
}

// Whether the target came through the input; names it when not.
bool replay(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  if (!read_whole(path, bytes)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::fflush(nullptr);  // or the child would write the buffered output again
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "%s: cannot fork: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (child == 0) {
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    std::exit(0);  // not _exit: the leak check runs at exit
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "%s: cannot wait: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "FAILED %s: %s\n", path.c_str(), describe(status).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], inputs)) return 2;
  }
  // An empty or misplaced seed folder must not pass as a clean replay.
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs\n", argv[0]);
    return 2;
  }
  std::size_t failed = 0;
  for (const fs::path& path : inputs) {
    if (!replay(path)) ++failed;
  }
  std::printf("%zu inputs ran, %zu failed\n", inputs.size(), failed);
  return failed == 0 ? 0 : 1;
}
