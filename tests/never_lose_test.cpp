// Nothing the program does, and nothing done to it, loses a byte: outputs
// are written aside and renamed whole, a name at the output is replaced and
// never followed, signals and failures leave the output name as it was,
// closed standard descriptors never take data, out of memory and write errors
// end the run cleanly, and a cut packed file gives back a true prefix.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/helpers.h"

extern char** environ;

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

// How to start the program when run_program's plain setup is not enough.
struct Launch {
  std::vector<std::string> args;
  int in = -1, out = -1, err = -1;  // -1: leave the stream closed
  bool ignore_sigpipe = false;
  rlim_t file_size_limit = RLIM_INFINITY;
  std::string fail_allocations_from = {};   // preloads the failing allocator
  std::string fault = {}, fault_when = {};  // preloads a thread that faults
  const char* program = ALZW_PROGRAM;
};

pid_t start(const Launch& l) {
  std::vector<std::string> text{l.program};
  text.insert(text.end(), l.args.begin(), l.args.end());
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  if (!l.fail_allocations_from.empty()) {
    env_text.push_back(std::string("LD_PRELOAD=") + ALZW_FAIL_ALLOC);
    env_text.push_back("ALZW_TEST_FAIL_FROM=" + l.fail_allocations_from);
  }
  if (!l.fault.empty()) {
    env_text.push_back(std::string("LD_PRELOAD=") + ALZW_FAULT_LATER);
    env_text.push_back("ALZW_TEST_FAULT=" + l.fault);
    env_text.push_back("ALZW_TEST_FAULT_WHEN=" + l.fault_when);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid != 0) return pid;
  // In the child: only async-signal-safe calls until exec.
  const int wanted[3] = {l.in, l.out, l.err};
  int moved[3];
  for (int fd = 0; fd < 3; ++fd) moved[fd] = wanted[fd] < 0 ? -1 : fcntl(wanted[fd], F_DUPFD, 10);
  for (int fd = 0; fd < 3; ++fd) {
    if (moved[fd] < 0) {
      close(fd);
    } else {
      dup2(moved[fd], fd);
    }
  }
  if (l.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
  // The signals that dump core leave none in the test's folder.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (l.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{l.file_size_limit, l.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  alarm(60);  // a run that never ends fails the test instead of hanging it
  execve(l.program, argv.data(), envp.data());
  _exit(127);
}

int open_file(const fs::path& path, int flags) {
  return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

std::string text_of(const fs::path& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> line(const std::string& mode, const std::string& settings,
                              const std::string& in, const std::string& out) {
  return nine_arguments(mode, settings, in, out);
}

// Files a run left in the folder that nobody asked for.
std::vector<std::string> leftovers(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".alzw-", 0) == 0) names.push_back(name);
  }
  return names;
}

Bytes some_text(std::size_t n) {
  Bytes text = random_bytes(n, 21);
  for (auto& b : text) b = static_cast<std::uint8_t>(b % 7 == 0 ? ' ' : 'a' + b % 11);
  return text;
}

const Bytes& input_data() {
  static const Bytes data = some_text(300000);
  return data;
}

const std::string kSettings = "TAK 12 0 0 10 0";

TEST(NeverLose, TraceNamingTheOutputIsRefusedAndLeavesNothing) {
  ScratchDir dir;
  write_file(dir / "in", input_data());
  const std::string in = (dir / "in").string(), out = (dir / "x.alzw").string();
  ASSERT_EQ(run_program(line("c", kSettings, in, (dir / "packed").string())).exit_status, 0);
  const std::string clash = "Fatal error: the trace file is the input or the output.\n";
  struct Case {
    std::string name, trace;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"c, an output that does not exist yet", out, line("c", kSettings, in, out)},
      {"d, an output that does not exist yet", out,
       line("d", kSettings, (dir / "packed").string(), out)},
      {"/dev/stdout as the trace of a run writing to -", "/dev/stdout",
       line("c", kSettings, in, "-")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = run_program(traced(c.trace, c.args));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out + r.err, clash);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(read_file(dir / "in"), input_data());
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

TEST(NeverLose, SymlinkAtTheOutputIsReplacedNeverFollowed) {
  ScratchDir dir;
  write_file(dir / "in", input_data());
  write_file(dir / "victim", to_bytes("another file"));
  fs::create_symlink(dir / "victim", dir / "out");
  ASSERT_EQ(
      run_program(line("c", kSettings, (dir / "in").string(), (dir / "out").string())).exit_status,
      0);
  EXPECT_EQ(text_of(dir / "victim"), "another file");
  EXPECT_FALSE(fs::is_symlink(dir / "out"));
  const ProgramResult d =
      run_program(line("d", kSettings, (dir / "out").string(), (dir / "back").string()));
  EXPECT_EQ(d.exit_status, 0);
  EXPECT_EQ(read_file(dir / "back"), input_data());
}

// A symlink to the input swapped in and out at the output name while runs go
// on: whichever the run finds, the input is never touched.
TEST(NeverLose, SwappingASymlinkToTheInputNeverDestroysIt) {
  ScratchDir dir;
  const Bytes small = some_text(2000);
  write_file(dir / "in", small);
  struct Swapper {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Swapper() {
      stop = true;
      thread.join();
    }
  } swapper;
  swapper.thread = std::thread([&dir, &stop = swapper.stop] {
    const fs::path link = dir / "link", out = dir / "out";
    while (!stop) {
      std::error_code ec;
      fs::create_symlink(dir / "in", link, ec);
      fs::rename(link, out, ec);
      fs::remove(out, ec);
    }
  });
  for (int i = 0; i < 150; ++i) {
    run_program(line("c", "NIE 12 0 0 10 0", (dir / "in").string(), (dir / "out").string()));
    ASSERT_EQ(read_file(dir / "in"), small) << "run " << i;
  }
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(NeverLose, OutputsKeepTheInputsPermissions) {
  ScratchDir dir;
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755)}) {
    write_file(dir / "in", input_data());
    fs::permissions(dir / "in", mode);
    fs::remove(dir / "packed");
    fs::remove(dir / "back");
    ASSERT_EQ(run_program(line("c", kSettings, (dir / "in").string(), (dir / "packed").string()))
                  .exit_status,
              0);
    ASSERT_EQ(run_program(line("d", kSettings, (dir / "packed").string(), (dir / "back").string()))
                  .exit_status,
              0);
    EXPECT_EQ(fs::status(dir / "packed").permissions(), mode);
    EXPECT_EQ(fs::status(dir / "back").permissions(), mode);
  }
}

// Every signal whose default action ends the process: all but KILL and STOP,
// which cannot be caught.
std::vector<int> fatal_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGPOLL, SIGVTALRM,
                              SIGPROF, SIGSYS,  SIGSTKFLT, SIGPWR};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

// A run reading from a pipe that is fed slowly, stopped by a signal while its
// output is being written: it dies of that signal, and the output name is as
// before (an old file intact, or no file), with no temporary file left. Both
// forms write aside.
TEST(NeverLose, SignalsLeaveTheOutputNameAsItWas) {
  const std::vector<int> signals = fatal_signals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const int sig = signals[i];
#if defined(ALZW_SANITIZED)
    // The sanitizers' own handlers report these and exit, as they should.
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) continue;
#endif
    for (const bool everyday : {false, true}) {
      const bool existing = (i + everyday) % 2 == 1;
      SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig) + (everyday ? ", -o" : ", c") +
                   (existing ? ", over an old file" : ""));
      ScratchDir dir;
      if (existing) write_file(dir / "out", to_bytes("the old output"));
      int feed[2];
      ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
      const int err = open_file(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
      const std::string out = (dir / "out").string();
      const std::vector<std::string> args = everyday ? std::vector<std::string>{"-f", "-o", out}
                                                     : line("c", "NIE 16 0 0 10 0", "-", out);
      const pid_t pid = start({args, feed[0], err, err});
      close(feed[0]);
      close(err);
      // Enough data that the packed side has reached the temporary file.
      const Bytes chunk = some_text(1 << 20);
      ASSERT_EQ(write(feed[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
      for (int wait = 0; wait < 200 && leftovers(dir).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(leftovers(dir).size(), 1u);
      kill(pid, sig);
      EXPECT_EQ(wait_program(pid), 128 + sig);
      close(feed[1]);
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
      if (existing) {
        EXPECT_EQ(text_of(dir / "out"), "the old output");
      } else {
        EXPECT_FALSE(fs::exists(dir / "out"));
      }
    }
  }
}

// A real fault in a thread of the program, as a bug in a damaged process
// would make: the temporary file is still removed, and the process dies of
// the fault instead of looping in its handler.
TEST(NeverLose, AFaultStillRemovesTheTemporaryFile) {
#if defined(ALZW_SANITIZED)
  GTEST_SKIP() << "the sanitizers report faults themselves, and must be loaded first";
#endif
  const std::pair<const char*, int> faults[] = {
      {"segv", SIGSEGV}, {"fpe", SIGFPE}, {"ill", SIGILL}, {"abort", SIGABRT}};
  for (const auto& [fault, sig] : faults) {
    SCOPED_TRACE(fault);
    ScratchDir dir;
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    const int err = open_file(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
    Launch l{line("c", "NIE 16 0 0 10 0", "-", (dir / "out").string()), feed[0], err, err};
    l.fault = fault;
    l.fault_when = (dir / "now").string();
    const pid_t pid = start(l);
    close(feed[0]);
    close(err);
    const Bytes chunk = some_text(1 << 16);
    ASSERT_EQ(write(feed[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    for (int wait = 0; wait < 200 && leftovers(dir).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(leftovers(dir).size(), 1u);
    write_file(dir / "now", {});
    EXPECT_EQ(wait_program(pid), 128 + sig);
    close(feed[1]);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(NeverLose, FileSizeLimitEndsTheRunAndRemovesThePartialOutput) {
  ScratchDir dir;
  write_file(dir / "in", random_bytes(400000, 3));
  const int err = open_file(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
  const pid_t pid =
      start({line("c", "NIE 12 0 0 10 0", (dir / "in").string(), (dir / "out").string()), -1, err,
             err, false, 100000});
  close(err);
  EXPECT_EQ(wait_program(pid), 128 + SIGXFSZ);
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(NeverLose, FailedDecompressLeavesAnExistingFileIntact) {
  ScratchDir dir;
  write_file(dir / "in", input_data());
  ASSERT_EQ(run_program(line("c", kSettings, (dir / "in").string(), (dir / "packed").string()))
                .exit_status,
            0);
  // Other settings: the run fails somewhere in the middle of the file.
  const ProgramResult r =
      run_program(line("d", "TAK 12 0 0 1 1", (dir / "packed").string(), (dir / "in").string()));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file(dir / "in"), input_data());
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(NeverLose, OutOfMemoryIsReportedWithNothingLeftBehind) {
#if defined(ALZW_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own allocator cannot be replaced by a preloaded one";
#endif
  ScratchDir dir;
  write_file(dir / "in", input_data());
  ASSERT_EQ(run_program(line("c", kSettings, (dir / "in").string(), (dir / "packed").string()))
                .exit_status,
            0);
  const std::string in = (dir / "in").string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string fail_from, message;
  };
  const Case cases[] = {
      // 16-bit tables take 256 KiB an array; 12-bit ones fit, the buffers do not.
      {"c, the table", line("c", "TAK 16 0 0 10 0", in, (dir / "out").string()), "200000",
       in + " Fatal error allocating table space!\n"},
      {"c, the buffers", line("c", kSettings, in, (dir / "out").string()), "100000",
       in + " Fatal error allocating table space!\n"},
      {"d, the table",
       line("d", "TAK 16 0 0 10 0", (dir / "packed").string(), (dir / "out").string()), "200000",
       "Fatal error allocating table space!\n"},
      {"d, the buffers", line("d", kSettings, (dir / "packed").string(), (dir / "out").string()),
       "300000", "Fatal error allocating table space!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int out = open_file(dir / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
    const int err = open_file(dir / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
    Launch l{c.args, -1, out, err};
    l.fail_allocations_from = c.fail_from;
    const int status = wait_program(start(l));
    close(out);
    close(err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text_of(dir / "stdout"), c.message);
    EXPECT_EQ(text_of(dir / "stderr"), "");
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// Out of memory for the threads' batches alone is no failure: the coders go
// on on one thread, and nothing of the input is skipped.
TEST(NeverLose, BatchesOutOfMemoryGoOnOnOneThread) {
#if defined(ALZW_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own allocator cannot be replaced by a preloaded one";
#endif
  ScratchDir dir;
  write_file(dir / "in", input_data());
  const std::string in = (dir / "in").string(), packed = (dir / "packed").string();
  const std::string settings = "NIE 12 0 0 10 0";
  ASSERT_EQ(run_program(line("c", settings, in, packed)).exit_status, 0);
  // On 4 threads the encoder's batch takes 4 MiB and each share of the
  // decoder's 4 MiB; the tables and the program's buffers take far less.
  const auto four_threads = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"--threads", "4"});
    return args;
  };
  for (const bool compressing : {true, false}) {
    SCOPED_TRACE(compressing ? "c" : "d");
    const std::string out = (dir / "out").string();
    const int log = open_file(dir / "log", O_WRONLY | O_CREAT | O_TRUNC);
    Launch l{
        four_threads(compressing ? line("c", settings, in, out) : line("d", settings, packed, out)),
        -1, log, log};
    l.fail_allocations_from = "2000000";
    EXPECT_EQ(wait_program(start(l)), 0);
    close(log);
    EXPECT_TRUE(read_file(out) == (compressing ? read_file(packed) : input_data()));
  }
  // Through the library: out of memory for the shares once a batch is
  // gathered, and for larger batches asked for while one is gathered.
  for (const auto& [scenario, fail_from] : {std::pair{"shares", "200000"}, {"grown", "16000000"}}) {
    Launch l{{scenario}};
    l.program = ALZW_BATCH_OOM_PROBE;
    l.fail_allocations_from = fail_from;
    EXPECT_EQ(wait_program(start(l)), 0) << scenario;
  }
}

TEST(NeverLose, AWriteErrorEndsTheRunAtOnce) {
  ScratchDir dir;
  // An endless input: the run ends only because it stops at the error.
  if (fs::exists("/dev/full")) {
    const int out = open_file(dir / "out", O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ(
        wait_program(start({line("c", "NIE 12 0 0 10 0", "/dev/zero", "/dev/full"), -1, out, out})),
        1);
    close(out);
    EXPECT_EQ(text_of(dir / "out"),
              "/dev/zero \t\t[ 12 0 0 10 0 ] \t\t\tFatal error writing output file.\n");
  }
  // A reader that goes away, with SIGPIPE ignored: the write fails with EPIPE.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  close(pipe_fds[0]);
  const int in = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  const int err = open_file(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
  Launch l{line("c", "NIE 12 0 0 10 0", "-", "-"), in, pipe_fds[1], err};
  l.ignore_sigpipe = true;
  EXPECT_EQ(wait_program(start(l)), 1);
  close(in);
  close(err);
  close(pipe_fds[1]);
  EXPECT_EQ(text_of(dir / "err"), "- \t\t[ 12 0 0 10 0 ] \t\t\tFatal error writing output file.\n");
}

// A read error is never taken for the input's end: every way of reading a
// file ends with exit 1 and the message, and leaves no output. Reading the
// start of a process's own memory fails with EIO.
TEST(NeverLose, AReadErrorEndsTheRunAndLeavesNoOutput) {
  const char* const unreadable = "/proc/self/mem";
  const int probe = open(unreadable, O_RDONLY | O_CLOEXEC);
  char byte = 0;
  const bool fails = probe >= 0 && read(probe, &byte, 1) < 0 && errno == EIO;
  if (probe >= 0) close(probe);
  if (!fails) GTEST_SKIP() << unreadable << " gives no read error here";
  ScratchDir dir;
  const std::string out = (dir / "out").string();
  const std::string said = "alzw: " + std::string(unreadable) + ": read error: " + strerror(EIO);
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {line("c", kSettings, unreadable, out),
       std::string(unreadable) + " mod.\t\t[ 12 0 0 10 0 ] \t\t\tFatal error reading input file.\n",
       ""},
      {line("d", kSettings, unreadable, out), "Fatal error reading input file.\n", ""},
      {{"-o", out, unreadable}, "", said + "\n"},
      {{"-d", "-o", out, unreadable}, "", said + "\n"},
      {{"-dc", unreadable}, "", said + "\n"},
      {{"-t", unreadable}, "", said + "\n"},
      {{"-l", unreadable}, "", said + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProgramResult r = run_program(c.args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

TEST(NeverLose, ClosedStandardDescriptorsNeverTakeData) {
  ScratchDir dir;
  write_file(dir / "in", input_data());
  const std::string in = (dir / "in").string(), out = (dir / "o.alzw").string();
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int in, out, err;
  };
  const Case cases[] = {
      {"--trace - with stdin and stderr closed", traced("-", line("c", kSettings, in, out)), -1,
       devnull, -1},
      {"--trace - with stdin and stdout closed", traced("-", line("c", kSettings, in, out)), -1, -1,
       devnull},
      {"all three closed", line("c", kSettings, in, out), -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out);
    EXPECT_EQ(wait_program(start({c.args, c.in, c.out, c.err})), 0);
    const ProgramResult d = run_program(line("d", kSettings, out, "-"));
    EXPECT_EQ(d.exit_status, 0);
    EXPECT_TRUE(to_bytes(d.out) == input_data());
  }
  close(devnull);
}

// Data read from a closed standard input, or written to a closed standard
// output, would come from or go to the /dev/null put in its place: the run
// ends with exit 1 and says so (the nine-argument form as it says a file
// that cannot be opened), and no output is left.
TEST(NeverLose, DataThroughAClosedStandardStreamEndsTheRun) {
  ScratchDir dir;
  write_file(dir / "in", input_data());
  const std::string in = (dir / "in").string(), out = (dir / "out").string();
  struct Case {
    std::vector<std::string> args;
    bool stdin_closed;  // else standard output is closed
    std::string message;
  };
  const Case cases[] = {
      {line("c", kSettings, in, "-"), false, in + " Fatal error opening files.\n"},
      {line("d", kSettings, in, "-"), false, "Fatal error opening files.\n"},
      {line("c", kSettings, "-", out), true, "- Fatal error opening files.\n"},
      {line("d", kSettings, "-", out), true, "Fatal error opening files.\n"},
      {{"-c", in}, false, "alzw: (stdout): standard output is closed\n"},
      {{"-f", "-o", "-", in}, false, "alzw: (stdout): standard output is closed\n"},
      {{}, true, "alzw: (stdin): standard input is closed\n"},
      {{"-o", out}, true, "alzw: (stdin): standard input is closed\n"},
      {{"-d", "-o", out}, true, "alzw: (stdin): standard input is closed\n"},
      {{"-t", "-"}, true, "alzw: (stdin): standard input is closed\n"},
      {{"-l"}, true, "alzw: (stdin): standard input is closed\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown + (c.stdin_closed ? "<&-" : ">&-"));
    const int other = open_file(dir / "other", O_RDWR | O_CREAT | O_TRUNC);
    const int err = open_file(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
    const pid_t pid =
        c.stdin_closed ? start({c.args, -1, other, err}) : start({c.args, other, -1, err});
    EXPECT_EQ(wait_program(pid), 1);
    close(other);
    close(err);
    // The nine-argument form's messages go where its report line would.
    const bool on_stdout = c.stdin_closed && !c.args.empty() && c.args[0].size() == 1;
    EXPECT_EQ(text_of(dir / (on_stdout ? "other" : "err")), c.message);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// A file that appears at the output name while the run codes is kept: the
// rename refuses it ("already exists", exit 1, the input kept even with
// --rm, nothing left); with -f it is replaced.
TEST(NeverLose, AnOutputThatAppearsDuringTheRunIsKept) {
  ScratchDir dir;
  // -9 on one thread codes each block ten ways: long enough to step in.
  write_file(dir / "big", some_text(2000000));
  const std::string big = (dir / "big").string();
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "-f" : "no -f");
    fs::remove(dir / "big.alzw");
    const int err = open_file(dir / "err", O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<std::string> args = {"-9", "-T1", "--rm", big};
    if (force) args.insert(args.begin(), "-f");
    const pid_t pid = start({args, -1, err, err});
    for (int wait = 0; wait < 2000 && leftovers(dir).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(leftovers(dir).size(), 1u);
    write_file(dir / "big.alzw", to_bytes("precious"));
    const int status = wait_program(pid);
    close(err);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    if (force) {
      EXPECT_EQ(status, 0);
      EXPECT_FALSE(fs::exists(dir / "big"));
      const ProgramResult back = run_program({"-dc", big + ".alzw"});
      EXPECT_TRUE(to_bytes(back.out) == some_text(2000000));
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(text_of(dir / "err"),
                "alzw: " + big + ".alzw: already exists; not overwritten (use -f)\n");
      EXPECT_EQ(text_of(dir / "big.alzw"), "precious");
      EXPECT_TRUE(read_file(dir / "big") == some_text(2000000));
    }
  }
}

TEST(NeverLose, CutPackedFileGivesBackATruePrefix) {
  ScratchDir dir;
  const Bytes data = some_text(200000);
  write_file(dir / "in", data);
  ASSERT_EQ(
      run_program(line("c", "NIE 16 0 0 10 0", (dir / "in").string(), (dir / "packed").string()))
          .exit_status,
      0);
  const Bytes packed = read_file(dir / "packed");
  const Bytes cuts = random_bytes(40, 77);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const std::size_t len = (packed.size() - 1) * (i * 256 + cuts[i]) / (cuts.size() * 256);
    SCOPED_TRACE("cut to " + std::to_string(len));
    write_file(dir / "cut", Bytes(packed.begin(), packed.begin() + static_cast<long>(len)));
    const ProgramResult r = run_program(line("d", "NIE 16 0 0 10 0", (dir / "cut").string(), "-"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "Fatal error: packed file ends before its end code.\n");
    ASSERT_LE(r.out.size(), data.size());
    EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), data.begin()));
  }
}

TEST(NeverLose, DevicesAreNeverTheSameFile) {
  const ProgramResult r = run_program(line("c", "NIE 12 0 0 10 0", "/dev/null", "/dev/null"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "/dev/null \t\t[ 12 0 0 10 0 ] \t\t\t-12.50%\n");
  const ProgramResult d = run_program(line("d", "NIE 12 0 0 10 0", "-", "/dev/null"));
  EXPECT_EQ(d.exit_status, 1);  // an empty packed file is cut short, not refused
  EXPECT_EQ(d.out, "Fatal error: packed file ends before its end code.\n");
}

TEST(NeverLose, EmptyInputTracesAgree) {
  ScratchDir dir;
  write_file(dir / "empty", {});
  for (const std::string settings : {"TAK 12 0 0 1 0", "NIE 9 0 0 1 1", "TAK 12 0 0 10 0"}) {
    SCOPED_TRACE(settings);
    ASSERT_EQ(
        run_program(traced((dir / "c.csv").string(), line("c", settings, (dir / "empty").string(),
                                                          (dir / "packed").string())))
            .exit_status,
        0);
    ASSERT_EQ(
        run_program(traced((dir / "d.csv").string(),
                           line("d", settings, (dir / "packed").string(), (dir / "back").string())))
            .exit_status,
        0);
    EXPECT_EQ(text_of(dir / "c.csv"), text_of(dir / "d.csv"));
    EXPECT_TRUE(read_file(dir / "back").empty());
  }
}

}  // namespace
}  // namespace alzw::test
