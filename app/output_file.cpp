#include "app/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/standard_streams.h"

namespace alzw {

namespace {

// Every signal whose default action ends the process, but KILL and STOP,
// which cannot be caught; the real-time ones are added by fatal_signals().
// The faults (SEGV, BUS, FPE, ILL) are here too: the handler only unlinks and
// re-raises, and SA_RESETHAND makes a fault repeated on return take the
// default action, so a damaged process still cleans up and cannot loop.
constexpr int kFatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The temporary files' names: the prefix, then mkstemp's six letters or digits.
constexpr std::string_view kTempPrefix = ".alzw-";
constexpr std::size_t kTempRandom = 6;

const sigset_t& fatal_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (const int n : kFatalSignals) sigaddset(&s, n);
    for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) sigaddset(&s, n);
    return s;
  }();
  return set;
}

// The temporary file a signal handler must remove. Set and cleared only with
// those signals blocked, so that a handler never sees half a name.
char pending_temp[PATH_MAX + 1];
volatile sig_atomic_t temp_pending = 0;

void on_fatal_signal(int signal_number) {
  // A process whose memory is damaged may hold any path here: only a
  // temporary file's name is removed.
  if (temp_pending != 0 && is_temporary_name(pending_temp)) unlink(pending_temp);
  // SA_RESETHAND has restored the default action: dying of the same signal
  // gives the caller the status it expects (130 for an interrupt, ...).
  raise(signal_number);
}

// Blocks the fatal signals for its lifetime.
struct SignalsBlocked {
  sigset_t previous{};
  SignalsBlocked() { sigprocmask(SIG_BLOCK, &fatal_signals(), &previous); }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

void register_temp(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pending_temp, path.c_str(), path.size() + 1);
  temp_pending = 1;
}

// Renames `from` onto `to`; without `replace`, only while `to` does not
// exist, checked by the rename itself so that nothing created meanwhile is
// lost. A file system without that rename gets a hard link and an unlink.
int rename_into_place(const char* from, const char* to, bool replace) {
  if (replace) return std::rename(from, to);
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

}  // namespace

bool is_standard_stream(const char* path) {
  return std::strcmp(path, "-") == 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  const auto device = [](const struct stat& s) { return S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode); };
  return !(device(a) && device(b));
}

OutputFile::Opened OutputFile::open(const char* path, const struct stat& input, mode_t final_mode) {
  mode = final_mode;
  if (is_standard_stream(path)) {
    if (standard_descriptor_was_closed(STDOUT_FILENO)) return Opened::standard_output_closed;
    handle.fd = STDOUT_FILENO;
    handle.owned = false;
    if (fstat(STDOUT_FILENO, &identity) != 0) return Opened::failed;
    return same_file(identity, input) ? Opened::same_as_input : Opened::ok;
  }
  struct stat named {};
  if (stat(path, &named) == 0) {
    if (same_file(named, input)) return Opened::same_as_input;
    if (!S_ISREG(named.st_mode)) {
      // A device or a FIFO is written in place; it holds no file to lose.
      const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return Opened::failed;
      if (fstat(fd, &identity) != 0 || S_ISREG(identity.st_mode)) {
        // Swapped for a regular file meanwhile: that one is written aside.
        ::close(fd);
        return open_aside(path);
      }
      if (same_file(identity, input)) {
        ::close(fd);
        return Opened::same_as_input;
      }
      handle.fd = fd;
      return Opened::ok;
    }
  }
  return open_aside(path);
}

OutputFile::Opened OutputFile::open_aside(const char* path) {
  const std::string name = path;
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string temp = folder + (slash == std::string::npos ? "/" : "") + std::string(kTempPrefix) +
                     std::string(kTempRandom, 'X');
  int fd = -1;
  {
    const SignalsBlocked blocked;
    fd = mkstemp(temp.data());  // O_EXCL, mode 0600
    if (fd >= 0) register_temp(temp);
  }
  if (fd < 0) return Opened::failed;
  temp_path = temp;
  final_path = name;
  handle.fd = fd;
  fstat(fd, &identity);
  return Opened::ok;
}

int OutputFile::commit() {
  if (temp_path.empty()) return handle.close() == 0 ? 0 : 1;
  // A file system without permission bits refuses this; the data still counts.
  fchmod(handle.fd, mode);
  if (handle.close() != 0) {
    discard();
    return 1;
  }
  const SignalsBlocked blocked;
  if (rename_into_place(temp_path.c_str(), final_path.c_str(), replace) != 0) {
    const int error_number = errno;
    unlink(temp_path.c_str());
    temp_pending = 0;
    temp_path.clear();
    errno = error_number;
    return 1;
  }
  temp_pending = 0;
  temp_path.clear();
  return 0;
}

void OutputFile::discard() {
  handle.close();
  if (temp_path.empty()) return;
  const SignalsBlocked blocked;
  unlink(temp_path.c_str());
  temp_pending = 0;
  temp_path.clear();
}

void OutputFile::end_failed_run() {
  if (temp_path.empty()) {
    commit();
  } else {
    discard();
  }
}

void remove_output_on_fatal_signals() {
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&fatal_signals(), s) != 1) continue;
    // Only a default action is replaced: a signal the process was started
    // with ignored stays ignored, and a handler set before main (a
    // sanitizer's) is kept.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
        old.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_mask = fatal_signals();
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  }
}

bool is_temporary_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() < kTempPrefix.size() + kTempRandom ||
      name.substr(0, kTempPrefix.size()) != kTempPrefix)
    return false;
  for (const char c : name.substr(kTempPrefix.size(), kTempRandom)) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

mode_t default_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace alzw
