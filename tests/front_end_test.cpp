// The everyday command line through the real program: each option's effect
// on the files, round trips through every path, damaged frames, the input's
// mode and times, interrupts, and the option lists of the usage text, the
// manual page and the README.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "app/everyday/options.h"
#include "tests/helpers.h"
#include "tests/terminal.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

Bytes sample() {
  for (const auto& path : corpus_files()) {
    if (path.filename() == "alice29.txt") return read_file(path);
  }
  // Without the corpus, a text-like input as long as alice29.txt, which some
  // cases cut into many blocks.
  Bytes text = random_bytes(152089, 5);
  for (auto& b : text) b = static_cast<std::uint8_t>(b % 9 == 0 ? ' ' : 'a' + b % 7);
  return text;
}

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".alzw-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(FrontEnd, RoundTripsThroughEveryPath) {
  ScratchDir dir;
  const Bytes text = sample();
  const Bytes noise = random_bytes(70000, 9);
  write_file(dir / "a", text);
  write_file(dir / "b", noise);
  write_file(dir / "empty", {});
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  const std::string empty = (dir / "empty").string();

  // Several files at once, each to NAME.alzw, the inputs kept.
  ProgramResult r = run_program({a, b, empty});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(read_file(dir / "a") == text);
  const Bytes packed_a = read_file(dir / "a.alzw");
  EXPECT_LT(packed_a.size(), text.size() / 2);
  fs::rename(dir / "a", dir / "a.orig");
  fs::rename(dir / "b", dir / "b.orig");
  fs::remove(dir / "empty");
  r = run_program({"-d", a + ".alzw", b + ".alzw", empty + ".alzw"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "a") == text);
  EXPECT_TRUE(read_file(dir / "b") == noise);
  EXPECT_TRUE(read_file(dir / "empty").empty());

  // -c and the filter write the same frame as the file path.
  r = run_program({"-c", a});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(to_bytes(r.out) == packed_a);
  r = run_program({}, a);
  EXPECT_TRUE(to_bytes(r.out) == packed_a);
  r = run_program({"-"}, a);
  EXPECT_TRUE(to_bytes(r.out) == packed_a);
  r = run_program({"-dc", a + ".alzw"});
  EXPECT_TRUE(to_bytes(r.out) == text);
  r = run_program({"-d"}, a + ".alzw");
  EXPECT_TRUE(to_bytes(r.out) == text);

  // Frames written one after another restore as one stream.
  r = run_program({"-c", a, b});
  write_file(dir / "ab.alzw", to_bytes(r.out));
  r = run_program({"-dc", (dir / "ab.alzw").string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  Bytes both = text;
  both.insert(both.end(), noise.begin(), noise.end());
  EXPECT_TRUE(to_bytes(r.out) == both);
  EXPECT_NE(run_program({"-l", (dir / "ab.alzw").string()}).out.find("(2 frames)"),
            std::string::npos);

  // -o names the output in both directions, under any name.
  r = run_program({"-o", (dir / "x.packed").string(), a});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "x.packed") == packed_a);
  r = run_program({"-d", "-o", (dir / "x.plain").string(), (dir / "x.packed").string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "x.plain") == text);
}

TEST(FrontEnd, EveryLevelAndExplicitSettingsRoundTripAndAreRecorded) {
  ScratchDir dir;
  const Bytes text = sample();
  write_file(dir / "a", text);
  const std::string a = (dir / "a").string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-1"}, "TAK 13 0 0 100 0"},
      {{"--fast"}, "TAK 13 0 0 100 0"},
      {{"-6"}, "TAK 18 0 0 1000 0"},
      {{}, "TAK 18 0 0 1000 0"},
      {{"-9"}, "TAK 20 0 0 1000 0"},
      {{"--best"}, "TAK 20 0 0 1000 0"},
      {{"-2", "-4"}, "TAK 16 0 0 100 0"},
      {{"--settings", "nie 9 0 0 10 0"}, "NIE 9 0 0 10 0"},
      {{"--settings", "TAK 11 4294967295 -3 -7 -2147483648", "-1"},
       "TAK 11 4294967295 -3 -7 -2147483648"},
  };
  for (const auto& [options, settings] : cases) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-f", a});
    ASSERT_EQ(run_program(args).exit_status, 0) << settings;
    const ProgramResult listed = run_program({"-l", a + ".alzw"});
    EXPECT_NE(listed.out.find("\n" + settings + " "), std::string::npos) << listed.out;
    const ProgramResult back = run_program({"-dc", a + ".alzw"});
    EXPECT_EQ(back.exit_status, 0) << settings;
    EXPECT_TRUE(to_bytes(back.out) == text) << settings;
  }
}

// Each option's effect on the files, the exit status and the message.
TEST(FrontEnd, OptionTable) {
  struct Case {
    std::vector<std::string> args;  // "@" stands for the scratch folder
    int exit_status;
    std::string message;  // a part of standard error, "@" again the folder
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {{"@/f"}, 0, "", {"f", "f.alzw"}, {}},
      {{"-k", "@/f"}, 0, "", {"f", "f.alzw"}, {}},
      {{"--rm", "@/f"}, 0, "", {"f.alzw"}, {"f"}},
      {{"-S", ".z", "@/f"}, 0, "", {"f", "f.z"}, {"f.alzw"}},
      {{"@/old"},
       1,
       "alzw: @/old.alzw: already exists; not overwritten (use -f)\n",
       {"old", "old.alzw"},
       {}},
      {{"--rm", "@/old"}, 1, "already exists", {"old"}, {}},
      {{"-f", "@/old"}, 0, "", {"old", "old.alzw"}, {}},
      {{"--rm", "-o", "/dev/full", "@/f"},
       1,
       "alzw: /dev/full: write error: No space left on device\n",
       {"f"},
       {}},
      {{"@/nope", "@/f"},
       1,
       "alzw: @/nope: cannot open: No such file or directory\n",
       {"f.alzw"},
       {"nope.alzw"}},
      {{"@/dir"}, 1, "alzw: @/dir: is a directory\n", {}, {"dir.alzw"}},
      {{"@/old.alzw"}, 1, "already has the .alzw suffix", {}, {"old.alzw.alzw"}},
      {{"-d", "@/f"}, 1, "alzw: @/f: has no .alzw suffix", {"f"}, {}},
      {{"-d", "@/old.alzw"}, 1, "alzw: @/old: already exists", {"old"}, {}},
      {{"-df", "@/old.alzw"}, 1, "alzw: @/old.alzw: not in the .alzw frame format\n", {"old"}, {}},
      {{"-o", "@/x", "@/f", "@/old"}, 2, "-o names the output of one input only", {}, {"x"}},
      {{"--settings", "off 12 0 0 10 0", "@/f"}, 2, "--settings 'off 12 0 0 10 0'", {}, {"f.alzw"}},
      {{"--settings", "TAK 25 0 0 10 0", "@/f"}, 2, "expected TAK|NIE", {}, {"f.alzw"}},
      {{"--settings", "TAK 12 0 0 0 0", "@/f"}, 2, "expected TAK|NIE", {}, {"f.alzw"}},
      {{"--settings", "TAK 12 0 0 10", "@/f"}, 2, "expected TAK|NIE", {}, {"f.alzw"}},
      {{"--block-size", "0", "@/f"}, 2, "--block-size '0'", {}, {"f.alzw"}},
      {{"--block-size", "257M", "@/f"}, 2, "--block-size", {}, {"f.alzw"}},
      {{"-S", "", "@/f"}, 2, "a suffix must be non-empty", {}, {"f.alzw"}},
      {{"--helpme"}, 2, "alzw: --helpme: unknown option\nTry 'alzw --help'", {}, {}},
      {{"-x", "@/f"}, 2, "alzw: -x: unknown option\n", {}, {"f.alzw"}},
      {{"-o"}, 2, "alzw: -o: option needs a value\n", {}, {}},
      {{"--", "-f"}, 1, "alzw: -f: cannot open", {}, {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string at = dir.path.string();
    const auto expand = [&](std::string s) {
      for (std::size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, at);
      return s;
    };
    write_file(dir / "f", to_bytes("some plain text, some plain text"));
    write_file(dir / "old", to_bytes("old plain"));
    write_file(dir / "old.alzw", to_bytes("an old output"));
    fs::create_directory(dir / "dir");
    std::vector<std::string> args;
    std::string shown;
    for (const auto& a : c.args) {
      args.push_back(expand(a));
      shown += a + " ";
    }
    SCOPED_TRACE(shown);
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.out, "");
    if (c.message.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(expand(c.message)), std::string::npos) << r.err;
    }
    for (const auto& name : c.present) EXPECT_TRUE(fs::exists(dir / name)) << name;
    for (const auto& name : c.absent) EXPECT_FALSE(fs::exists(dir / name)) << name;
    EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{});
    EXPECT_EQ(text_of(dir / "old"), "old plain");  // no case may restore over it
    // A refused or failed output leaves the old one as it was.
    if (c.exit_status != 0 || c.args[0] != "-f") {
      EXPECT_EQ(text_of(dir / "old.alzw"), "an old output");
    }
  }
}

TEST(FrontEnd, HelpVersionAndTheNineArgumentSlips) {
  const ProgramResult help = run_program({"-h"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("usage: alzw"), std::string::npos);
  EXPECT_EQ(run_program({"--help"}).out, help.out);
  EXPECT_EQ(run_program({"-V"}).out, std::string("alzw ") + ALZW_VERSION + "\n");
  EXPECT_EQ(run_program({"--version"}).out, std::string("alzw ") + ALZW_VERSION + "\n");

  // Nine or more arguments with a one-letter first or TAK/NIE second are a
  // slip of the nine-argument form: usage, exit 2, no file touched.
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  const std::string in = (dir / "in").string(), out = (dir / "out").string();
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"C", "TAK", "12", "0", "0", "10", "0", in, out},
        {"-c", "NIE", "12", "0", "0", "10", "0", in, out},
        {"x", "y", "12", "0", "0", "10", "0", in, out, "more"}}) {
    const ProgramResult r = run_program(line);
    EXPECT_EQ(r.exit_status, 2) << line[0];
    EXPECT_EQ(r.out, help.out);
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(fs::directory_iterator(dir.path)->path().filename(), "in");
  }

  // No argument at all on a terminal: the usage text; packed data is never
  // written to a terminal.
  Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int out_fd = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(wait_program(spawn_program({}, tty.slave, out_fd, err)), 2);
  EXPECT_EQ(text_of(dir / "stdout"), help.out);
  const int in_fd = open(in.c_str(), O_RDONLY);
  EXPECT_EQ(wait_program(spawn_program({"-c", in}, in_fd, tty.slave, err)), 1);
  EXPECT_EQ(wait_program(spawn_program({}, in_fd, tty.slave, err)), 1);
  EXPECT_EQ(tty.drain(), "");
  EXPECT_EQ(text_of(dir / "err"),
            "alzw: (stdout): will not write packed data to a terminal\n"
            "alzw: (stdout): will not write packed data to a terminal\n");
  close(in_fd);
  close(err);
  close(out_fd);
}

TEST(FrontEnd, OutputsKeepTheInputsModeAndTimes) {
  ScratchDir dir;
  write_file(dir / "f", sample());
  ASSERT_EQ(chmod((dir / "f").c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 123456789}, {1234567890, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  ASSERT_EQ(run_program({(dir / "f").string()}).exit_status, 0);
  fs::rename(dir / "f", dir / "f.orig");
  ASSERT_EQ(run_program({"-d", (dir / "f.alzw").string()}).exit_status, 0);
  for (const char* name : {"f.alzw", "f"}) {
    struct stat s {};
    ASSERT_EQ(stat((dir / name).c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0640u) << name;
    EXPECT_EQ(s.st_mtim.tv_sec, times[1].tv_sec) << name;
    EXPECT_EQ(s.st_mtim.tv_nsec, times[1].tv_nsec) << name;
  }
}

// A small frame of two coded blocks and a stored one, every byte cut off
// and every bit flipped: -d never leaves a file under the output name but
// the right one, and never exits 0 with other bytes.
TEST(FrontEnd, DamagedFramesNeverLeaveWrongBytes) {
  ScratchDir dir;
  Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#");
  const Bytes noise = random_bytes(20, 3);
  input.insert(input.end(), noise.begin(), noise.end());
  write_file(dir / "f", input);
  ASSERT_EQ(run_program({"--block-size", "25", (dir / "f").string()}).exit_status, 0);
  const Bytes frame = read_file(dir / "f.alzw");
  const auto check = [&](const Bytes& damaged, const std::string& what) {
    write_file(dir / "g.alzw", damaged);
    const ProgramResult r = run_program({"-d", (dir / "g.alzw").string()});
    if (r.exit_status == 0) {
      EXPECT_TRUE(read_file(dir / "g") == input) << what;
      fs::remove(dir / "g");
    } else {
      EXPECT_EQ(r.exit_status, 1) << what;
      EXPECT_FALSE(fs::exists(dir / "g")) << what;
      EXPECT_EQ(r.err.rfind("alzw: " + (dir / "g.alzw").string() + ": ", 0), 0u) << r.err;
    }
  };
  for (std::size_t n = 0; n < frame.size(); ++n) {
    check(Bytes(frame.begin(), frame.begin() + n), "cut at " + std::to_string(n));
  }
  for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
    Bytes damaged = frame;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    check(damaged, "bit " + std::to_string(bit));
  }
  Bytes appended = frame;
  appended.push_back('\n');
  write_file(dir / "g.alzw", appended);
  const ProgramResult r = run_program({"-d", (dir / "g.alzw").string()});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "alzw: " + (dir / "g.alzw").string() + ": trailing data after the end of the frame\n");
}

TEST(FrontEnd, HeaderlessFilesAreRefused) {
  ScratchDir dir;
  write_file(dir / "f", sample());
  const std::string f = (dir / "f").string();
  ASSERT_EQ(run_program({"c", "TAK", "12", "0", "0", "10", "0", f, f + ".alzw"}).exit_status, 0);
  for (const auto& mode : {"-d", "-t", "-l"}) {
    // -f: the existing f is the output name that must survive the refusal.
    const ProgramResult r = run_program({mode, "-f", f + ".alzw"});
    EXPECT_EQ(r.exit_status, 1) << mode;
    EXPECT_EQ(r.err, "alzw: " + f + ".alzw: not in the .alzw frame format\n");
  }
  EXPECT_TRUE(read_file(dir / "f") == sample());
}

TEST(FrontEnd, ListAndTest) {
  ScratchDir dir;
  write_file(dir / "noise", random_bytes(100000, 4));
  write_file(dir / "text", sample());
  const std::string noise = (dir / "noise").string(), text = (dir / "text").string();
  ASSERT_EQ(run_program({"--block-size", "64K", "-1", noise, text}).exit_status, 0);
  // Random bytes are stored: 50 bytes a frame, 14 a block.
  EXPECT_EQ(fs::file_size(noise + ".alzw"), 100000u + 50 + 2 * 14);

  const ProgramResult listed = run_program({"-l", noise + ".alzw", text + ".alzw"});
  EXPECT_EQ(listed.exit_status, 0);
  const std::regex row(
      "settings +blocks +stored +plain +packed +saved +checksum +name\n"
      "TAK 13 0 0 100 0 +2 +2 +100000 +100078 +-0\\.08% +[0-9a-f]{16} +" +
      noise +
      "\\.alzw\n"
      "TAK 13 0 0 100 0 +[0-9]+ +0 +[0-9]+ +[0-9]+ +[0-9.]+% +[0-9a-f]{16} +" +
      text + "\\.alzw\n");
  EXPECT_TRUE(std::regex_match(listed.out, row)) << listed.out;

  ProgramResult t = run_program({"-t", noise + ".alzw", text + ".alzw"});
  EXPECT_EQ(t.exit_status, 0);
  EXPECT_EQ(t.out + t.err, "");
  t = run_program({"-tv", text + ".alzw"});
  EXPECT_EQ(t.err, text + ".alzw: OK\n");

  // The last byte of the checksum: -l shows the frame, -t finds the damage.
  Bytes damaged = read_file(text + ".alzw");
  damaged.back() ^= 1;
  write_file(dir / "bad.alzw", damaged);
  EXPECT_EQ(run_program({"-l", (dir / "bad.alzw").string()}).exit_status, 0);
  t = run_program({"-t", (dir / "bad.alzw").string(), text + ".alzw"});
  EXPECT_EQ(t.exit_status, 1);
  EXPECT_EQ(t.err, "alzw: " + (dir / "bad.alzw").string() +
                       ": checksum mismatch: the restored data is wrong\n");
}

// An interrupt while the output is written aside leaves nothing behind and
// the old output as it was; with --rm the input stays too.
TEST(FrontEnd, InterruptedRunsLeaveNothing) {
  for (const int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    write_file(dir / "out", to_bytes("the old output"));
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = spawn_program({"-f", "--block-size", "4K", "-o", (dir / "out").string()},
                                    feed[0], err, err);
    close(feed[0]);
    const Bytes chunk = random_bytes(1 << 16, 2);
    ASSERT_EQ(write(feed[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    for (int wait = 0; wait < 200 && leftovers(dir.path).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(leftovers(dir.path).size(), 1u);
    kill(pid, sig);
    EXPECT_EQ(wait_program(pid), 128 + sig);
    close(feed[1]);
    close(err);
    EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{});
    EXPECT_EQ(text_of(dir / "out"), "the old output");
  }
}

// On a terminal a run past a second shows one line of progress, and clears
// it at the end; into a file it shows nothing.
TEST(FrontEnd, ProgressOnATerminalIsClearedAtTheEnd) {
  Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ScratchDir dir;
  for (const bool terminal : {true, false}) {
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid =
        spawn_program({"--block-size", "1K"}, feed[0], out, terminal ? tty.slave : err);
    close(feed[0]);
    const Bytes text = sample();
    const std::size_t half = 8192;
    ASSERT_EQ(write(feed[1], text.data(), half), static_cast<ssize_t>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ASSERT_EQ(write(feed[1], text.data() + half, half), static_cast<ssize_t>(half));
    close(feed[1]);
    EXPECT_EQ(wait_program(pid), 0);
    close(out);
    close(err);
    if (terminal) {
      const std::string shown = tty.drain();
      EXPECT_NE(shown.find("(stdin): "), std::string::npos) << shown;
      EXPECT_NE(shown.find(" MB/s"), std::string::npos) << shown;
      EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
    } else {
      EXPECT_EQ(text_of(dir / "err"), "");
    }
  }
}

// The options the program takes are the ones its usage text, its manual page
// and the README list, no more and no fewer.
// Runs the program with `input` written into its standard input through a
// pipe and its standard output read from another, as in `a | alzw | b`.
ProgramResult pipe_through(const std::vector<std::string>& args, const Bytes& input) {
  int in_pipe[2], out_pipe[2];
  ProgramResult r;
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return r;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return r;
  }
  const int err_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = spawn_program(args, in_pipe[0], out_pipe[1], err_fd);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_fd);
  std::thread feeder([&] {
    for (std::size_t at = 0; at < input.size();) {
      const ssize_t n = write(in_pipe[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(in_pipe[1]);
  });
  char buf[65536];
  for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
  close(out_pipe[0]);
  feeder.join();
  r.exit_status = wait_program(pid);
  return r;
}

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Blocks are coded and restored on several threads, but the frame is one:
// the same bytes for every -T, and for one thread the library's frame.
TEST(FrontEndThreads, EveryThreadCountWritesTheSameFrame) {
  constexpr std::size_t kBlock = 4096;
  const Bytes text = sample();
  struct Case {
    std::string name;
    std::size_t size;
  } cases[] = {
      {"one block exactly", kBlock},
      {"a few bytes past a block", kBlock + 3},
      {"many blocks", 37 * kBlock + 1},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    ASSERT_LE(c.size, text.size()) << c.name;
    const Bytes input(text.begin(), text.begin() + static_cast<long>(c.size));
    write_file(dir / "in", input);
    std::vector<std::uint8_t> expected;
    ASSERT_EQ(compress_frame(input, FrameHeader{level_settings(kDefaultLevel), kBlock}, expected),
              FrameStatus::ok);
    for (const char* threads : {"-T1", "-T2", "-T7"}) {
      const ProgramResult packed =
          run_program({threads, "-c", "--block-size", "4K", (dir / "in").string()});
      ASSERT_EQ(packed.exit_status, 0) << c.name << " " << threads;
      EXPECT_TRUE(bytes_of(packed.out) == expected) << c.name << " " << threads;
      write_file(dir / "in.alzw", bytes_of(packed.out));
      const ProgramResult restored = run_program({threads, "-dc", (dir / "in.alzw").string()});
      EXPECT_EQ(restored.exit_status, 0) << c.name << " " << threads;
      EXPECT_TRUE(bytes_of(restored.out) == input) << c.name << " " << threads;
    }
  }
}

// Far more blocks than the window holds, through pipes both ways: the
// reader waits for the oldest block and the writer waits for room.
TEST(FrontEndThreads, APipeLongerThanTheWindowRoundTrips) {
  Bytes input;
  const Bytes text = sample();
  const Bytes noise = random_bytes(50000, 9);
  while (input.size() < 1000000) {
    input.insert(input.end(), text.begin(), text.end());
    input.insert(input.end(), noise.begin(), noise.end());
  }
  const ProgramResult packed = pipe_through({"-T3", "--block-size", "8K"}, input);
  ASSERT_EQ(packed.exit_status, 0);
  const ProgramResult one = pipe_through({"-T1", "--block-size", "8K"}, input);
  EXPECT_TRUE(packed.out == one.out);
  const ProgramResult restored = pipe_through({"-T3", "-d"}, bytes_of(packed.out));
  EXPECT_EQ(restored.exit_status, 0);
  EXPECT_TRUE(bytes_of(restored.out) == input);
}

// A damaged block restored on another thread is still found in its turn:
// exit 1, and nothing under the output's name.
TEST(FrontEndThreads, DamagedFramesFailCleanly) {
  ScratchDir dir;
  const Bytes text = sample();
  const Bytes input(text.begin(), text.begin() + 40000);
  write_file(dir / "f", input);
  ASSERT_EQ(run_program({"-T4", "--block-size", "4K", (dir / "f").string()}).exit_status, 0);
  const Bytes frame = read_file(dir / "f.alzw");
  // The first block's payload starts after the header (32) and its block header (14).
  struct Damage {
    std::string name;
    std::size_t at;  // the byte whose low bit is flipped, or the length of a cut
    bool cut;
  } cases[] = {
      {"the first block's payload", 32 + 14 + 100, false},
      {"a middle block", frame.size() / 2, false},
      {"the last block's payload", frame.size() - 18 - 20, false},
      {"the checksum", frame.size() - 1, false},
      {"cut in a middle block", frame.size() / 2, true},
      {"cut before the trailer", frame.size() - 18, true},
  };
  for (const Damage& d : cases) {
    Bytes damaged = d.cut ? Bytes(frame.begin(), frame.begin() + d.at) : frame;
    if (!d.cut) damaged[d.at] ^= 1;
    write_file(dir / "g.alzw", damaged);
    for (const char* threads : {"-T2", "-T7"}) {
      const ProgramResult r = run_program({threads, "-d", (dir / "g.alzw").string()});
      EXPECT_EQ(r.exit_status, 1) << d.name << " " << threads;
      EXPECT_FALSE(fs::exists(dir / "g")) << d.name << " " << threads;
      EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{}) << d.name;
      EXPECT_EQ(r.err.rfind("alzw: " + (dir / "g.alzw").string() + ": ", 0), 0u) << r.err;
      EXPECT_EQ(run_program({threads, "-t", (dir / "g.alzw").string()}).exit_status, 1)
          << d.name << " " << threads;
    }
  }
}

// --auto codes each block with every candidate and keeps the smallest: on
// text, noise and text again the blocks choose differently, record it, and
// restore with no settings given; -9 is the same coding.
TEST(FrontEndThreads, AutoChoosesRecordsAndRestoresEachBlocksSettings) {
  ScratchDir dir;
  const Bytes text = sample();
  Bytes input = text;
  const Bytes noise = random_bytes(200000, 11);
  input.insert(input.end(), noise.begin(), noise.end());
  input.insert(input.end(), text.begin(), text.end());
  write_file(dir / "mix", input);
  const std::string mix = (dir / "mix").string();

  const ProgramResult chosen = run_program({"-T7", "-c", "--auto", "--block-size", "64K", mix});
  ASSERT_EQ(chosen.exit_status, 0);
  // One thread for everything, and more threads than blocks, which then share
  // each block's candidates: the same choice.
  for (const char* threads : {"-T1", "-T32"}) {
    EXPECT_TRUE(run_program({threads, "-c", "--auto", "--block-size", "64K", mix}).out ==
                chosen.out)
        << threads;
  }
  const ProgramResult seven =
      run_program({"-T7", "-c", "-7", "--auto", "--block-size", "64K", mix});
  EXPECT_TRUE(run_program({"-c", "-9", "--block-size", "64K", mix}).out == seven.out);
  // Never larger than any one candidate for the whole file, but for the
  // 18 bytes a block spends on settings of its own.
  const std::size_t blocks = (input.size() + 65535) / 65536;
  for (const Settings& s : auto_candidates()) {
    const ProgramResult fixed =
        run_program({"-c", "--settings", settings_text(s), "--block-size", "64K", mix});
    EXPECT_LE(chosen.out.size(), fixed.out.size() + 18 * blocks) << settings_text(s);
  }

  write_file(dir / "mix.alzw", bytes_of(chosen.out));
  const ProgramResult listed = run_program({"-lv", (dir / "mix.alzw").string()});
  EXPECT_EQ(listed.exit_status, 0);
  const std::regex block_row(
      "  block +[0-9]+ +(coded|stored) +(-|[TAKNIE]{3} [-0-9 ]+?) +"
      "[0-9]+ -> +[0-9]+(  \\(its own settings\\))?\n");
  std::set<std::string> coded_with;
  std::size_t rows = 0, stored = 0, own = 0;
  for (auto it = std::sregex_iterator(listed.out.begin(), listed.out.end(), block_row);
       it != std::sregex_iterator(); ++it, ++rows) {
    if ((*it)[1] == "stored") ++stored;
    if ((*it)[1] == "coded") coded_with.insert((*it)[2]);
    if ((*it)[3].matched) ++own;
  }
  EXPECT_EQ(rows, blocks) << listed.out;
  EXPECT_GE(stored, 2u) << listed.out;  // the noise
  EXPECT_GE(coded_with.size(), 2u) << listed.out;
  EXPECT_GE(own, 1u) << listed.out;

  const ProgramResult restored = run_program({"-dc", (dir / "mix.alzw").string()});
  EXPECT_EQ(restored.exit_status, 0);
  EXPECT_TRUE(bytes_of(restored.out) == input);
  std::vector<std::uint8_t> library;
  EXPECT_EQ(decompress_frame(bytes_of(chosen.out), library), FrameStatus::ok);
  EXPECT_TRUE(library == input);
}

TEST(FrontEnd, UsageManualAndReadmeListTheSameOptions) {
  const std::string usage = run_program({"--help"}).out;
  std::ifstream man_in(std::string(ALZW_SOURCE_DIR) + "/doc/alzw.1");
  std::string man((std::istreambuf_iterator<char>(man_in)), {});
  for (std::size_t p; (p = man.find("\\-")) != std::string::npos;) man.replace(p, 2, "-");
  for (std::size_t p; (p = man.find("\\fB")) != std::string::npos;) man.erase(p, 3);
  for (std::size_t p; (p = man.find("\\fR")) != std::string::npos;) man.erase(p, 3);
  for (std::size_t p; (p = man.find("\\fI")) != std::string::npos;) man.erase(p, 3);
  std::ifstream readme_in(std::string(ALZW_SOURCE_DIR) + "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(readme_in)), {});

  // Every option of the option table, in each text.
  const std::vector<std::string> names = front_option_names();
  for (const auto& name : names) {
    const std::regex word("(^|[^-a-z0-9])" + name + "([^-a-z0-9]|$)");
    EXPECT_TRUE(std::regex_search(usage, word)) << name << " in the usage text";
    EXPECT_TRUE(std::regex_search(man, word)) << name << " in the manual page";
    EXPECT_TRUE(std::regex_search(readme, word)) << name << " in the README";
  }
  // And nothing in the usage text's option list that the program lacks.
  const std::set<std::string> known(names.begin(), names.end());
  const std::string list = usage.substr(0, usage.find("The nine-argument form"));
  const std::regex option("(^|[ ,])(-[0-9A-Za-z]|--[a-z][-a-z]*)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), option);
       it != std::sregex_iterator(); ++it) {
    const std::string found = (*it)[2];
    if (found == "--" || found == "--trace" || std::isdigit(static_cast<unsigned char>(found[1]))) {
      continue;  // the end of the options, the other form's, the levels -1 .. -9
    }
    EXPECT_TRUE(known.count(found) == 1) << found << " is listed but not taken";
  }
}

}  // namespace
}  // namespace alzw::test
