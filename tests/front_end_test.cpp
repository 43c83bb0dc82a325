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

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/everyday/options.h"
#include "frame/frame_layout.h"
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
      {{"-1"}, "TAK 12 0 0 1000 0"},
      {{"--fast"}, "TAK 12 0 0 1000 0"},
      {{"-6"}, "TAK 18 0 0 1000 1"},
      {{}, "TAK 18 0 0 1000 1"},
      {{"-9"}, "TAK 19 0 0 1000 0"},
      {{"--best"}, "TAK 19 0 0 1000 0"},
      {{"-2", "-4"}, "TAK 16 0 0 1000 1"},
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
      {{"--block-size", "4095", "@/f"}, 2, "expected 4K to 256M", {}, {"f.alzw"}},
      {{"--memory", "lots", "-t", "@/f"}, 2, "--memory 'lots'", {}, {}},
      {{"--memory", "-1", "-t", "@/f"}, 2, "--memory '-1'", {}, {}},
      {{"--block-size", "257M", "@/f"}, 2, "--block-size", {}, {"f.alzw"}},
      {{"-S", "", "@/f"}, 2, "a suffix must be non-empty", {}, {"f.alzw"}},
      {{"--helpme"}, 2, "alzw: --helpme: unknown option\nTry 'alzw --help'", {}, {}},
      {{"-x", "@/f"}, 2, "alzw: -x: unknown option\n", {}, {"f.alzw"}},
      {{"-o"}, 2, "alzw: -o: option needs a value\n", {}, {}},
      // An option error quotes the option as it was typed.
      {{"--output"}, 2, "alzw: --output: option needs a value\n", {}, {}},
      {{"-dx", "@/f"}, 2, "alzw: -dx: unknown option\n", {}, {}},
      {{"--rm=yes", "@/f"}, 2, "alzw: --rm=yes: option takes no value\n", {"f"}, {"f.alzw"}},
      {{"--threads", "x", "@/f"}, 2, "alzw: --threads 'x': expected 0", {}, {"f.alzw"}},
      {{"--block=9M9", "@/f"}, 2, "alzw: --block '9M9': expected 4K to 256M", {}, {"f.alzw"}},
      {{"-r", "-o", "@/x", "@/dir"}, 2, "-o names the output of one input, not of a walk", {}, {}},
      // A link is not followed without -f, and --rm removes the link alone.
      {{"--rm", "@/link"},
       1,
       "alzw: @/link: is a symbolic link; not followed (use -f to follow it)\n",
       {"link", "f"},
       {"link.alzw"}},
      {{"-f", "--rm", "@/link"}, 0, "", {"f", "link.alzw"}, {"link"}},
      // A FIFO with no writer is refused at once, not waited for.
      {{"@/fifo", "@/f"},
       1,
       "alzw: @/fifo: not a regular file (use -f to read it anyway)\n",
       {"f.alzw"},
       {"fifo.alzw"}},
      {{"-d", "@/pipe.alzw"}, 1, "alzw: @/pipe.alzw: not a regular file", {}, {"pipe"}},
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
    fs::create_symlink("f", dir / "link");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.alzw").c_str(), 0644), 0);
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
    // A link's target is never changed nor removed.
    if (fs::exists(dir / "f")) {
      EXPECT_EQ(text_of(dir / "f"), "some plain text, some plain text");
    }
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

  // Nine or more arguments with TAK or NIE second are a slip of the
  // nine-argument form: usage, exit 2, no file touched.
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  const std::string in = (dir / "in").string(), out = (dir / "out").string();
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"C", "TAK", "12", "0", "0", "10", "0", in, out},
        {"-c", "NIE", "12", "0", "0", "10", "0", in, out},
        {"x", "NIE", "12", "0", "0", "10", "0", in, out, "more"},
        {"--threads", "2", "C", "TAK", "12", "0", "0", "10", "0", in, out}}) {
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

// Anything else is file names, whatever their number and length: `alzw *`
// over nine files, the first named with one letter, packs all nine; a usage
// error of the everyday form says why on standard error.
TEST(FrontEnd, AnyOtherLineIsFileNames) {
  ScratchDir dir;
  const std::vector<std::string> names = {"1",   "notes.txt", "report.txt", "u.c", "v.c",
                                          "w.c", "x.c",       "y.c",        "z.c"};
  std::vector<std::string> files;
  for (const auto& name : names) {
    write_file(dir / name, to_bytes("the file " + name));
    files.push_back((dir / name).string());
  }
  // -T and --threads first: both are this form's options too.
  for (const std::vector<std::string>& threads :
       {std::vector<std::string>{"-T2"}, {"--threads", "2"}}) {
    std::vector<std::string> args = threads;
    args.insert(args.end(), files.begin(), files.end());
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, 0) << threads[0] << r.err;
    EXPECT_EQ(r.out + r.err, "") << threads[0];
    for (const auto& name : names) {
      EXPECT_TRUE(fs::exists(dir / (name + ".alzw"))) << name;
      fs::remove(dir / (name + ".alzw"));
    }
  }
  const ProgramResult bad = run_program({"-k", "-10", (dir / "1").string()});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "alzw: -10: unknown option\nTry 'alzw --help' for more information.\n");
}

// Runs the tests' programs from a folder, so that a line can name its files
// `c`, `d`, ... as a shell in that folder gives them.
struct InFolder {
  fs::path before = fs::current_path();
  explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
};

// What the words of a line make of it: file names for the everyday form, the
// nine-argument form that runs, or that form cut short, which is its usage.
TEST(FrontEnd, TheWordsTellTheFormsApart) {
  ScratchDir dir;
  InFolder in_folder(dir.path);
  const std::string letters = "cdefghijkl";
  for (const char name : letters) write_file(dir / std::string(1, name), to_bytes("a file"));
  write_file(dir / "in", to_bytes("TOBEORNOTTOBEORTOBEORNOT"));
  const std::string usage = run_program({"--help"}).out;
  const std::string report = "in mod.\t\t[ 12 0 0 10 0 ] \t\t\t23.50%\n";
  const std::string width = "Fatal error: maximum code width must be 9 to 16.\n";
  struct Case {
    std::vector<std::string> line;
    int exit_status;
    std::string out;                // standard output, whole
    std::vector<std::string> made;  // the files the run leaves, beside the folder's own
  };
  const auto packs = [&letters](std::vector<std::string> line) {
    std::vector<std::string> made;
    for (const auto& word : line) {
      if (word.size() == 1 && letters.find(word[0]) != std::string::npos) {
        made.push_back(word + ".alzw");
      }
    }
    return Case{line, 0, "", made};
  };
  const Case cases[] = {
      // File names: more than the mode word, but no TAK or NIE second and no
      // numbers third and sixth.
      packs({"c", "e", "f", "g", "h", "i", "j", "k", "l"}),
      packs({"d", "e", "f", "g", "h", "i", "j", "k", "l"}),
      packs({"--threads", "2", "c", "e", "f", "g", "h", "i", "j", "k", "l"}),
      packs({"c", "e", "f"}),
      packs({"d", "e"}),
      packs({"c", "-T1", "e", "f", "g", "h", "i", "j", "k"}),
      // The nine-argument form, as it always ran: any adaptive word, the
      // numbers read the C way, words after the ninth ignored.
      {{"c", "yes", "12", "0", "0", "10", "0", "in", "out"}, 0, report, {"out"}},
      {{"c", "yes", "12abc", "x", "", "+10", "y", "in", "out"}, 0, report, {"out"}},
      {{"c", "yes", " 12", "-0", "0", "10 ", "0", "in", "out", "more"}, 0, report, {"out"}},
      {{"--threads", "2", "c", "TAK", "12", "0", "0", "10", "0", "in", "out"}, 0, report, {"out"}},
      {{"c", "TAK", "x", "0", "0", "10", "0", "in", "out"}, 1, width, {}},
      {{"c", "e", "8", "f", "g", "10", "h", "i", "j"}, 1, width, {}},
      // That form cut short or with a bad option: its usage.
      {{"c"}, 2, usage, {}},
      {{"--threads", "2", "d"}, 2, usage, {}},
      {{"c", "TAK"}, 2, usage, {}},
      {{"d", "NIE", "12", "0", "0", "10", "0", "in"}, 2, usage, {}},
      {{"c", "yes", "12"}, 2, usage, {}},
      {{"c", "e", "12", "0", "0", "10", "0", "in"}, 2, usage, {}},
      {{"--threads", "2", "c", "NIE", "12", "0", "0", "10", "0", "in"}, 2, usage, {}},
      {{"--threads", "c", "TAK", "12", "0", "0", "10", "0", "in", "out"}, 2, usage, {}},
      {{"--threads", "c", "e", "12", "0", "0", "10", "0", "in", "out"}, 2, usage, {}},
      {{"--trace", "t", "c", "e", "f"}, 2, usage, {}},
      {{"--threads", "2", "--threads", "2", "c", "TAK", "12", "0", "0", "10", "0", "in", "out"},
       2,
       usage,
       {}},
  };
  std::set<std::string> own;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    own.insert(entry.path().filename().string());
  }
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& word : c.line) shown += "'" + word + "' ";
    SCOPED_TRACE(shown);
    const ProgramResult r = run_program(c.line);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      const std::string name = entry.path().filename().string();
      if (own.count(name) == 0) made.insert(name);
    }
    EXPECT_EQ(made, std::set<std::string>(c.made.begin(), c.made.end()));
    for (const auto& name : made) fs::remove(dir / name);
  }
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

// As root the owner and group go over in both directions.
TEST(FrontEnd, OutputsKeepTheInputsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  ScratchDir dir;
  write_file(dir / "f", sample());
  ASSERT_EQ(chown((dir / "f").c_str(), 1234, 2345), 0);
  ASSERT_EQ(run_program({"--rm", (dir / "f").string()}).exit_status, 0);
  ASSERT_EQ(chown((dir / "f.alzw").c_str(), 4321, 5432), 0);
  ASSERT_EQ(run_program({"-d", (dir / "f.alzw").string()}).exit_status, 0);
  struct stat packed {
  }, restored{};
  ASSERT_EQ(stat((dir / "f.alzw").c_str(), &packed), 0);
  ASSERT_EQ(stat((dir / "f").c_str(), &restored), 0);
  EXPECT_EQ(packed.st_uid, 4321u);
  EXPECT_EQ(restored.st_uid, 4321u);
  EXPECT_EQ(restored.st_gid, 5432u);
  EXPECT_TRUE(read_file(dir / "f") == sample());
  // Packed again over the frame: it takes the first owner's ids back.
  ASSERT_EQ(chown((dir / "f").c_str(), 1234, 2345), 0);
  ASSERT_EQ(run_program({"-f", (dir / "f").string()}).exit_status, 0);
  ASSERT_EQ(stat((dir / "f.alzw").c_str(), &packed), 0);
  EXPECT_EQ(packed.st_uid, 1234u);
  EXPECT_EQ(packed.st_gid, 2345u);
}

// -r walks folders without following links: it packs what is not packed,
// restores, tests and lists what is, and -v names what it passed over.
TEST(FrontEnd, RecursiveWalksFoldersWithoutFollowingLinks) {
  ScratchDir dir;
  const fs::path top = dir / "top";
  fs::create_directories(top / "sub" / "deeper");
  const Bytes text = sample();
  const Bytes noise = random_bytes(5000, 8);
  write_file(top / "a.txt", text);
  write_file(top / "sub" / "c.bin", noise);
  write_file(top / "sub" / "deeper" / "d", {});
  const ProgramResult earlier = run_program({"-c", (top / "a.txt").string()});
  write_file(top / "keep.alzw", to_bytes(earlier.out));
  fs::create_symlink("a.txt", top / "link");
  fs::create_symlink("sub", top / "sublink");
  const std::string t = top.string();

  ProgramResult r = run_program({"-rv", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const std::string& line :
       {t + "/keep.alzw: already packed; skipped\n", t + "/link: is a symbolic link; skipped\n",
        t + "/sublink: is a symbolic link; skipped\n",
        t + "/a.txt: ", t + "/sub/c.bin: ", t + "/sub/deeper/d: "}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << " in\n" << r.err;
  }
  for (const char* made : {"a.txt.alzw", "sub/c.bin.alzw", "sub/deeper/d.alzw"}) {
    EXPECT_TRUE(fs::exists(top / made)) << made;
  }
  for (const char* never : {"keep.alzw.alzw", "link.alzw", "sublink.alzw"}) {
    EXPECT_FALSE(fs::exists(top / never)) << never;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(top / "sub"), fs::directory_iterator()), 3);

  // Listed and tested: the four frames, the others passed over in silence.
  r = run_program({"-rl", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* listed :
       {"/a.txt.alzw\n", "/keep.alzw\n", "/c.bin.alzw\n", "/d.alzw\n", "(totals)\n"}) {
    EXPECT_NE(r.out.find(listed), std::string::npos) << listed << " in\n" << r.out;
  }
  r = run_program({"-rt", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");

  fs::remove(top / "a.txt");
  fs::remove(top / "sub" / "c.bin");
  fs::remove(top / "sub" / "deeper" / "d");
  r = run_program({"-dr", "--rm", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(top / "a.txt") == text);
  EXPECT_TRUE(read_file(top / "keep") == text);
  EXPECT_TRUE(read_file(top / "sub" / "c.bin") == noise);
  EXPECT_TRUE(read_file(top / "sub" / "deeper" / "d").empty());
  EXPECT_FALSE(fs::exists(top / "a.txt.alzw"));
  EXPECT_TRUE(fs::is_symlink(top / "link"));
  EXPECT_EQ(leftovers(top), std::vector<std::string>{});

  // Without -r a folder is refused as before.
  r = run_program({t});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "alzw: " + t + ": is a directory\n");
}

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Names of the temporary files' pattern (another run's output being written,
// or a killed run's leftover) are never inputs: a walk passes over them in
// every mode, and named on the command line they are refused.
TEST(FrontEnd, TemporaryFilesAreNeverInputs) {
  ScratchDir dir;
  const fs::path top = dir / "top";
  fs::create_directories(top);
  const Bytes text = sample();
  write_file(top / "f", text);
  write_file(top / ".alzw-Ab12Cd", to_bytes("part of another run's output"));
  write_file(top / ".alzw-Xy34Zw.alzw", to_bytes(run_program({"-c", (top / "f").string()}).out));
  // Not of the pattern: five characters, then a dot.
  write_file(top / ".alzw-note.txt", text);
  const Bytes partial = read_file(top / ".alzw-Ab12Cd");
  const Bytes packed = read_file(top / ".alzw-Xy34Zw.alzw");
  const std::string t = top.string();
  const std::vector<std::string> temporary = {".alzw-Ab12Cd", ".alzw-Xy34Zw.alzw"};

  ProgramResult r = run_program({"-rv", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const std::string& name : temporary) {
    const std::string said = t + "/" + name + ": has the name of a temporary file; skipped\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << said << " in\n" << r.err;
  }
  EXPECT_EQ(names_in(top),
            (std::vector<std::string>{".alzw-Ab12Cd", ".alzw-Xy34Zw.alzw", ".alzw-note.txt",
                                      ".alzw-note.txt.alzw", "f", "f.alzw"}));
  r = run_program({"-rl", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.find(".alzw-Xy34Zw"), std::string::npos) << r.out;
  r = run_program({"-rt", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  fs::remove(top / "f");
  fs::remove(top / ".alzw-note.txt");
  r = run_program({"-dr", t});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(top / "f") == text);
  EXPECT_TRUE(read_file(top / ".alzw-note.txt") == text);
  EXPECT_FALSE(fs::exists(top / ".alzw-Xy34Zw"));

  // Named, in each mode: refused (exit 1), the other names still done.
  write_file(top / "g", text);
  for (const std::string mode : {"", "-d", "-t", "-l"}) {
    for (const std::string& name : temporary) {
      SCOPED_TRACE(mode + " " + name);
      const std::string other = (top / (mode.empty() ? "g" : "f.alzw")).string();
      std::vector<std::string> args = {"-f", (top / name).string(), other};
      if (!mode.empty()) args.insert(args.begin(), mode);
      r = run_program(args);
      EXPECT_EQ(r.exit_status, 1);
      const std::string refused =
          "alzw: " + (top / name).string() +
          ": has the name of a temporary file; not read (rename it to read it)\n";
      EXPECT_EQ(r.err, refused);
    }
  }
  EXPECT_TRUE(fs::exists(top / "g.alzw"));
  EXPECT_TRUE(read_file(top / ".alzw-Ab12Cd") == partial);
  EXPECT_TRUE(read_file(top / ".alzw-Xy34Zw.alzw") == packed);
  EXPECT_FALSE(fs::exists(top / ".alzw-Ab12Cd.alzw"));
  EXPECT_FALSE(fs::exists(top / ".alzw-Xy34Zw"));
}

// Runs walking one folder at once never pack each other's temporary files:
// each file ends up packed once, by whichever run renamed first, the others
// saying so, and no temporary file is left.
TEST(FrontEnd, ConcurrentWalksLeaveNoStrays) {
  ScratchDir dir;
  const fs::path top = dir / "top";
  const Bytes text = sample();
  const Bytes piece(text.begin(), text.begin() + 60000);
  std::vector<fs::path> files;
  for (int d = 0; d < 4; ++d) {
    fs::create_directories(top / ("d" + std::to_string(d)));
    for (int f = 0; f < 3; ++f) {
      files.push_back(top / ("d" + std::to_string(d)) / ("f" + std::to_string(f)));
      write_file(files.back(), piece);
    }
  }
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<pid_t> runs;
  for (int i = 0; i < 8; ++i) {
    const int err = open((dir / ("err" + std::to_string(i))).c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    runs.push_back(spawn_program({"-r", "-T1", top.string()}, null, null, err));
    close(err);
  }
  for (const pid_t pid : runs) EXPECT_LE(wait_program(pid), 1);
  close(null);
  for (int i = 0; i < 8; ++i) {
    std::istringstream err(text_of(dir / ("err" + std::to_string(i))));
    for (std::string said; std::getline(err, said);) {
      EXPECT_NE(said.find(".alzw: already exists; not overwritten (use -f)"), std::string::npos)
          << said;
    }
  }
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(names_in(top / ("d" + std::to_string(d))),
              (std::vector<std::string>{"f0", "f0.alzw", "f1", "f1.alzw", "f2", "f2.alzw"}));
  }
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    EXPECT_TRUE(read_file(f) == piece);
    EXPECT_TRUE(to_bytes(run_program({"-dc", f.string() + ".alzw"}).out) == piece);
  }
}

// With -f a FIFO is read as a stream, from the writer it waits for.
TEST(FrontEnd, ForceReadsAFifoAsAStream) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const Bytes text = sample();
  std::thread writer([&] { write_file(dir / "fifo", text); });
  const ProgramResult packed = run_program({"-f", "-c", (dir / "fifo").string()});
  writer.join();
  EXPECT_EQ(packed.exit_status, 0) << packed.err;
  write_file(dir / "f.alzw", to_bytes(packed.out));
  EXPECT_TRUE(to_bytes(run_program({"-dc", (dir / "f.alzw").string()}).out) == text);
}

// Options from ALZW_OPTIONS come first, through the same parser; the
// command line overrides them, and errors name the variable.
TEST(FrontEnd, OptionsVariable) {
  struct Variable {
    explicit Variable(const std::string& value) { setenv("ALZW_OPTIONS", value.c_str(), 1); }
    ~Variable() { unsetenv("ALZW_OPTIONS"); }
  };
  ScratchDir dir;
  write_file(dir / "f", sample());
  const std::string f = (dir / "f").string();
  const std::string level1 = run_program({"-c", "-1", "--block-size", "4K", f}).out;
  const std::string settings = run_program({"-c", "--settings", "NIE 9 0 0 10 0", f}).out;
  struct Case {
    std::string value;
    std::vector<std::string> args;
    int exit_status;
    std::string out;  // standard output, or a part of standard error when exit_status is 2
  };
  const std::vector<Case> cases = {
      {"-1 --block-size 4K", {"-c", f}, 0, level1},
      {"  -9\t--block-size=1M ", {"-c", "-1", "--block-size", "4K", f}, 0, level1},
      {"--settings 'NIE 9 0 0 10 0'", {"-c", f}, 0, settings},
      {"--settings \"NIE 9 0 0 10 0\"", {"-c", f}, 0, settings},
      {"-x", {"-c", f}, 2, "alzw: ALZW_OPTIONS: -x: unknown option\nTry 'alzw --help'"},
      {"-T x", {"-c", f}, 2, "alzw: ALZW_OPTIONS: -T 'x': expected 0"},
      {f, {"-c", f}, 2, "alzw: ALZW_OPTIONS: '" + f + "': only options may be given here\n"},
      {"-- -f", {"-c", f}, 2, "alzw: ALZW_OPTIONS: '-f': only options may be given here\n"},
      {"--settings 'NIE 9", {"-c", f}, 2, "alzw: ALZW_OPTIONS: a quote is not closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Variable set(c.value);
    const ProgramResult r = run_program(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    if (c.exit_status == 0) {
      EXPECT_TRUE(r.out == c.out);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
    }
  }
  // The nine-argument form reads no variable.
  const Variable set("-x");
  const ProgramResult nine = run_program({"c", "NIE", "12", "0", "0", "10", "0", f, f + ".lzw"});
  EXPECT_EQ(nine.exit_status, 0);
  EXPECT_EQ(nine.err, "");
}

// A small frame of two coded blocks and a stored one, every byte cut off
// and every bit flipped: -d never leaves a file under the output name but
// the right one, and never exits 0 with other bytes.
TEST(FrontEnd, DamagedFramesNeverLeaveWrongBytes) {
  ScratchDir dir;
  Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#");
  const Bytes noise = random_bytes(20, 3);
  input.insert(input.end(), noise.begin(), noise.end());
  // Blocks below --block-size's minimum keep the frame small: the library writes it.
  FrameHeader header;
  header.block_size = 25;
  Bytes frame;
  ASSERT_EQ(compress_frame(input, header, frame), Status::ok);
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

// A frame with a block of a kind this program may skip restores, tests and
// lists as without it, on one thread and on two; one that needs a newer
// reader is refused as such, never as damage, and leaves no output.
TEST(FrontEnd, FramesOfANewerWriter) {
  ScratchDir dir;
  const Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT#");
  FrameHeader header;
  header.block_size = 25;
  Bytes frame;
  ASSERT_EQ(compress_frame(input, header, frame), Status::ok);
  // A skippable block (kind 0x81) of 3 bytes before the first block.
  Bytes skippable(frame::kBlockHeaderSize);
  skippable[0] = 0x81;
  frame::put32(&skippable[6], 3);
  frame::put32(&skippable[10], frame::header_check({skippable.data(), 10}));
  skippable.insert(skippable.end(), {'n', 'e', 'w'});
  Bytes with_note = frame;
  with_note.insert(with_note.begin() + static_cast<std::ptrdiff_t>(header.size()),
                   skippable.begin(), skippable.end());
  const std::string f = (dir / "f.alzw").string();
  write_file(f, with_note);
  for (const std::string threads : {"0", "2"}) {
    const ProgramResult r = run_program({"-T", threads, "-dc", f});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(to_bytes(r.out) == input);
    EXPECT_EQ(run_program({"-T", threads, "-t", f}).exit_status, 0);
  }
  const ProgramResult listed = run_program({"-lv", f});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_NE(listed.out.find("  block 1        skipped -"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  block 2        coded "), std::string::npos) << listed.out;

  Bytes newer = frame;
  newer[4] = 3;
  frame::put32(&newer[28], frame::header_check({newer.data(), 28}));
  write_file(f, newer);
  for (const std::string mode : {"-d", "-t", "-l"}) {
    const ProgramResult r = run_program({mode, f});
    EXPECT_EQ(r.exit_status, 1) << mode;
    EXPECT_EQ(r.err, "alzw: " + f + ": made by a newer alzw: upgrade alzw to read it\n") << mode;
  }
  EXPECT_FALSE(fs::exists(dir / "f"));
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

// A file's size goes into its frame's header, a pipe's cannot; -lv shows it,
// and --no-content-size writes the frame without it.
TEST(FrontEnd, AFilesSizeIsRecordedInTheHeader) {
  ScratchDir dir;
  const Bytes input = sample();
  write_file(dir / "f", input);
  const std::string f = (dir / "f").string();
  const FrameHeader level{level_settings(kDefaultLevel), FrameHeader{}.block_size, {}};
  Bytes with, without;
  ASSERT_EQ(
      compress_frame(input, FrameHeader{level.settings, level.block_size, input.size()}, with),
      Status::ok);
  ASSERT_EQ(compress_frame(input, level, without), Status::ok);
  EXPECT_TRUE(to_bytes(run_program({"-c", f}).out) == with);
  EXPECT_TRUE(to_bytes(run_program({"-c", "--no-content-size", f}).out) == without);
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread feeder([&] { write_file(fifo, input); });
  const ProgramResult piped = run_program({"-c"}, fifo);
  feeder.join();
  EXPECT_TRUE(to_bytes(piped.out) == without);

  ASSERT_EQ(run_program({f}).exit_status, 0);
  const ProgramResult listed = run_program({"-lv", f + ".alzw"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_NE(
      listed.out.find("\n  content size " + std::to_string(input.size()) + " (in the header)\n"),
      std::string::npos)
      << listed.out;
  EXPECT_EQ(run_program({"-t", f + ".alzw"}).exit_status, 0);
}

TEST(FrontEnd, ListAndTest) {
  ScratchDir dir;
  write_file(dir / "noise", random_bytes(100000, 4));
  write_file(dir / "text", sample());
  const std::string noise = (dir / "noise").string(), text = (dir / "text").string();
  ASSERT_EQ(run_program({"--block-size", "64K", "-1", noise, text}).exit_status, 0);
  // Random bytes are stored: 58 bytes a frame with its content size, 14 a
  // block and 18 its plain check.
  EXPECT_EQ(fs::file_size(noise + ".alzw"), 100000u + 58 + 2 * (14 + 18));

  const ProgramResult listed = run_program({"-l", noise + ".alzw", text + ".alzw"});
  EXPECT_EQ(listed.exit_status, 0);
  const std::regex row(
      "settings +blocks +stored +plain +packed +saved +checksum +name\n"
      "TAK 12 0 0 1000 0 +2 +2 +100000 +100122 +-0\\.12% +[0-9a-f]{16} +" +
      noise +
      "\\.alzw\n"
      "TAK 12 0 0 1000 0 +([0-9]+) +0 +[0-9]+ +[0-9]+ +[0-9.]+% +[0-9a-f]{16} +" +
      text +
      "\\.alzw\n"
      " +([0-9]+) +2 +([0-9]+) +([0-9]+) +(-?[0-9.]+)% +\\(totals\\)\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(listed.out, m, row)) << listed.out;
  // Several files: a totals line, as the rows add up.
  const std::uint64_t plain = 100000 + sample().size();
  const std::uint64_t packed = fs::file_size(noise + ".alzw") + fs::file_size(text + ".alzw");
  EXPECT_EQ(std::stoull(m[2]), 2 + std::stoull(m[1]));
  EXPECT_EQ(std::stoull(m[3]), plain);
  EXPECT_EQ(std::stoull(m[4]), packed);
  EXPECT_NEAR(std::stod(m[5]), 100.0 * (1.0 - static_cast<double>(packed) / plain), 0.006);
  // One file: none.
  EXPECT_EQ(run_program({"-l", text + ".alzw"}).out.find("(totals)"), std::string::npos);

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

// A terminal: never fed packed data, also named by -o; and where one is
// standard input (and the data comes from a file), an existing output is
// replaced only on a yes to `overwrite FILE? (y/n)`.
TEST(FrontEnd, TerminalsAskAndAreNeverFedPackedData) {
  Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ScratchDir dir;
  write_file(dir / "f", sample());
  const std::string f = (dir / "f").string();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err =
      open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  EXPECT_EQ(wait_program(spawn_program({"-o", ptsname(tty.master), f}, null, null, err)), 1);
  EXPECT_EQ(tty.drain(), "");
  EXPECT_EQ(text_of(dir / "err"), "alzw: " + std::string(ptsname(tty.master)) +
                                      ": will not write packed data to a terminal\n");

  const Bytes frame = to_bytes(run_program({"-c", f}).out);
  for (const std::string answer : {"n\n", "y\n", ""}) {
    SCOPED_TRACE(answer);
    write_file(dir / "f.alzw", to_bytes("an old output"));
    ftruncate(err, 0);
    if (!answer.empty()) {
      ASSERT_EQ(write(tty.master, answer.data(), answer.size()),
                static_cast<ssize_t>(answer.size()));
    }
    const int in = answer.empty() ? open("/dev/null", O_RDONLY | O_CLOEXEC) : tty.slave;
    const int status = wait_program(spawn_program({f}, in, null, err));
    const std::string question = "alzw: overwrite " + f + ".alzw? (y/n) ";
    if (answer == "y\n") {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(text_of(dir / "err"), question);
      EXPECT_TRUE(read_file(dir / "f.alzw") == frame);
    } else if (answer == "n\n") {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(text_of(dir / "err"), question + "alzw: " + f + ".alzw: not overwritten\n");
      EXPECT_EQ(text_of(dir / "f.alzw"), "an old output");
    } else {
      // Standard input no terminal: no question, as before.
      EXPECT_EQ(status, 1);
      EXPECT_EQ(text_of(dir / "err"),
                "alzw: " + f + ".alzw: already exists; not overwritten (use -f)\n");
      EXPECT_EQ(text_of(dir / "f.alzw"), "an old output");
      close(in);
    }
  }
  close(null);
  close(err);
}

// On a terminal a run past a second shows one line of progress, drawn
// while the program still waits for its input, from what is coded: the
// blocks coded whole and the space they saved, or nothing for a block still
// gathered. The line is cleared at the end; into a file nothing shows.
TEST(FrontEnd, ProgressOnATerminalTellsWhatIsCoded) {
  Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ScratchDir dir;
  const Bytes text = sample();
  // A piece the program reads whole (64 KiB) comes first, the rest once the
  // line is drawn.
  const std::size_t first = 65536;
  std::uint64_t packed = 0;
  for (std::size_t at = 0; at < first; at += 4096) {
    Bytes block;
    ASSERT_EQ(write_block({text.data() + at, 4096}, level_settings(kDefaultLevel), false, block),
              Status::ok);
    packed += block.size();
  }
  char saved[64];
  std::snprintf(saved, sizeof saved, "(stdin): 0.1 MB, %.2f%% saved, ",
                100.0 * (1.0 - static_cast<double>(packed) / first));
  struct Case {
    const char* block_size;
    std::uint32_t bytes;
    bool terminal;
    std::string line;  // the first drawn, or its start
  } cases[] = {
      {"4K", 4096, true, saved},
      {"1M", 1u << 20, true, "(stdin): 0.0 MB, 0.0 MB/s"},
      {"4K", 4096, false, ""},
  };
  for (const Case& c : cases) {
    FrameOptions options = level_options(kDefaultLevel);
    options.header.block_size = c.bytes;
    Bytes frame;
    ASSERT_EQ(compress_frame(text, options, frame), Status::ok);
    const bool terminal = c.terminal;
    int feed[2];
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid =
        spawn_program({"--block-size", c.block_size}, feed[0], out, terminal ? tty.slave : err);
    close(feed[0]);
    ASSERT_EQ(write(feed[1], text.data(), first), static_cast<ssize_t>(first));
    std::string shown;
    if (terminal) {
      // However long the program takes to start, the line comes before the input ends.
      for (int i = 0; i < 100 && shown.find(" MB/s") == std::string::npos; ++i) {
        shown += tty.drain();
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    }
    ASSERT_EQ(write(feed[1], text.data() + first, text.size() - first),
              static_cast<ssize_t>(text.size() - first));
    close(feed[1]);
    EXPECT_EQ(wait_program(pid), 0);
    close(out);
    close(err);
    EXPECT_TRUE(read_file(dir / "out") == frame) << c.block_size;
    if (terminal) {
      ASSERT_EQ(shown.substr(0, 4), "\r\033[K") << c.block_size << ": " << shown;
      EXPECT_EQ(shown.substr(4, c.line.size()), c.line) << c.block_size;
      shown += tty.drain();
      EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << c.block_size;
    } else {
      EXPECT_EQ(text_of(dir / "err"), "") << c.block_size;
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

// A terminal on standard input gives more after its end (^D): each "-" of
// the command line packs what is typed until its own end, while an overwrite
// question asked after an end takes it as the answer no, whether the end
// came in the data or at the question.
TEST(FrontEnd, ATerminalsEndIsEachInputsAndTheQuestionsAnswer) {
  Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  termios mode{};
  ASSERT_EQ(tcgetattr(tty.slave, &mode), 0);
  mode.c_lflag |= ICANON;  // lines, and ^D as their end
  mode.c_cc[VEOF] = 4;
  ASSERT_EQ(tcsetattr(tty.slave, TCSANOW, &mode), 0);
  ScratchDir dir;
  write_file(dir / "f", sample());
  const std::string f = (dir / "f").string();
  const std::string one = pipe_through({"-c"}, to_bytes("one\n")).out;
  const std::string two = pipe_through({"-c"}, to_bytes("two\n")).out;
  const std::string refused =
      "alzw: overwrite " + f + ".alzw? (y/n) \nalzw: " + f + ".alzw: not overwritten\n";
  struct Case {
    std::vector<std::string> args;
    std::string typed, packed;
  };
  // The "y" typed last is never read as an answer.
  const Case cases[] = {
      {{"-", "-", f}, "one\n\x04two\n\x04y\n", one + two},
      {{f, "-"}, "\x04two\n\x04y\n", two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    tcflush(tty.slave, TCIFLUSH);
    write_file(dir / "f.alzw", to_bytes("an old output"));
    ASSERT_EQ(write(tty.master, c.typed.data(), c.typed.size()),
              static_cast<ssize_t>(c.typed.size()));
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(wait_program(spawn_program(c.args, tty.slave, out, err)), 1);
    close(out);
    close(err);
    EXPECT_EQ(text_of(dir / "out"), c.packed);
    EXPECT_EQ(text_of(dir / "err"), refused);
    EXPECT_TRUE(text_of(dir / "f.alzw") == "an old output");
  }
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
    // A file's size goes into the header.
    ASSERT_EQ(
        compress_frame(input, FrameHeader{level_settings(kDefaultLevel), kBlock, input.size()},
                       expected),
        Status::ok);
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

// The memory limit on restoring, with a frame of three 16 MiB blocks of
// zeros (about 20 MiB each to restore, from payloads of 2 KiB): one that
// fits them one at a time restores on any thread count; one that fits none
// refuses the frame, naming the limit and the block, with nothing under the
// output's name.
TEST(FrontEndThreads, RestoringKeepsWithinTheMemoryLimit) {
  ScratchDir dir;
  const Bytes zeros(48u << 20, 0);
  Bytes frame;
  const FrameHeader sixteen_bits{Settings{true, 16, 0, 0, 100, 0}, 16u << 20, {}};
  ASSERT_EQ(compress_frame(zeros, sixteen_bits, frame), Status::ok);
  write_file(dir / "z.alzw", frame);
  const std::string packed = (dir / "z.alzw").string();
  for (const char* threads : {"-T1", "-T8"}) {
    for (const char* limit : {"24M", "1G", "0"}) {
      const ProgramResult r = run_program({threads, "--memory", limit, "-dc", packed});
      EXPECT_EQ(r.exit_status, 0) << threads << " " << limit << ": " << r.err;
      EXPECT_TRUE(bytes_of(r.out) == zeros) << threads << " " << limit;
    }
    const ProgramResult t = run_program({threads, "--memory", "16M", "-t", packed});
    EXPECT_EQ(t.exit_status, 1) << threads;
    EXPECT_EQ(t.err.rfind("alzw: " + packed + ": a block of 16 MiB needs ", 0), 0u) << t.err;
    EXPECT_NE(t.err.find(" MiB to restore, above the memory limit of 16 MiB (raise it with "
                         "--memory)\n"),
              std::string::npos)
        << t.err;
    const ProgramResult d = run_program({threads, "--memory", "16M", "-d", packed});
    EXPECT_EQ(d.exit_status, 1) << threads;
    EXPECT_FALSE(fs::exists(dir / "z")) << threads;
    EXPECT_EQ(leftovers(dir.path), std::vector<std::string>{}) << threads;
  }
}

// A coded block must be exactly its stream: a packed size raised by one to
// three bytes, with that many bytes after the stream, or lowered by the one
// byte of padding alone that 11 bytes of `a` at NIE 12 end in, the block
// check made right again, is a damaged block to -d and -t on any thread
// count, and to the library.
TEST(FrontEndThreads, ABlockThatIsNotExactlyItsStreamIsDamaged) {
  ScratchDir dir;
  const Bytes text = sample();
  const std::size_t head = kFrameHeaderSize + frame::kCheckBlockSize;  // after the plain check
  const auto repacked = [&](const Bytes& frame, int change) {
    const std::uint32_t packed = frame::get32(&frame[head + 6]);
    const auto end = frame.begin() + head + frame::kBlockHeaderSize + packed;
    Bytes changed(frame.begin(), end - (change < 0 ? -change : 0));
    frame::put32(&changed[head + 6], packed + change);
    frame::put32(&changed[head + 10], frame::header_check({&changed[head], 10}));
    if (change > 0) changed.insert(changed.end(), change, 0x00);
    changed.insert(changed.end(), end, frame.end());
    return changed;
  };
  Bytes frame;
  // Blocks as large as the inputs: one whole block each, not a small frame.
  ASSERT_EQ(compress_frame({text.data(), 3000}, FrameHeader{Settings{}, 3000, {}}, frame),
            Status::ok);
  ASSERT_EQ(frame[head], 1) << "a coded block";
  Bytes eleven;
  ASSERT_EQ(compress_frame(repeated(11, 'a'), FrameHeader{Settings{false, 12, 0, 0, 10, 0}, 11, {}},
                           eleven),
            Status::ok);
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"1 more", repacked(frame, 1)},
      {"2 more", repacked(frame, 2)},
      {"3 more", repacked(frame, 3)},
      {"a byte of padding less", repacked(eleven, -1)},
  };
  for (const auto& [name, damaged] : cases) {
    write_file(dir / "g.alzw", damaged);
    for (const char* threads : {"-T1", "-T3"}) {
      for (const char* mode : {"-t", "-dc"}) {
        const ProgramResult r = run_program({threads, mode, (dir / "g.alzw").string()});
        EXPECT_EQ(r.exit_status, 1) << name << " " << threads << " " << mode;
        EXPECT_EQ(r.err, "alzw: " + (dir / "g.alzw").string() + ": damaged block 1 at byte " +
                             std::to_string(head) + "\n");
      }
    }
    Bytes out;
    EXPECT_EQ(decompress_frame(damaged, out), Status::bad_block) << name;
  }
}

// The file offset of every block header of the frames one after another in `file`.
std::vector<std::uint64_t> block_offsets(const Bytes& file) {
  std::vector<std::uint64_t> offsets;
  Bytes plain;
  for (std::size_t at = 0; at < file.size();) {
    FrameReader reader;
    const std::size_t start = at;
    bool open =
        false;  // a block start with no payload since: a plain check's, which belongs to the next
    while (!reader.done()) {
      if (reader.part() == FrameReader::Part::block_start) {
        if (open) offsets.pop_back();
        offsets.push_back(start + reader.frame_size());
        open = true;
      }
      if (reader.part() == FrameReader::Part::payload) {
        open = false;
        at += reader.wanted();
        EXPECT_EQ(reader.skip_payload(), Status::ok);
        continue;
      }
      const std::size_t n = reader.wanted();
      EXPECT_EQ(reader.take({file.data() + at, n}, plain), Status::ok);
      at += n;
    }
    offsets.pop_back();  // the trailer's
  }
  return offsets;
}

// A damaged block is named by its number, counted from 1 over the whole
// file as -l -v lists the blocks, and the file offset of its block header:
// the same to -d and -t on any thread count, and to -l for a damaged block
// header, in the second of two frames too.
TEST(FrontEndThreads, ADamagedBlockIsNamedByItsNumberAndOffset) {
  ScratchDir dir;
  const Bytes text = sample();
  write_file(dir / "a", Bytes(text.begin(), text.begin() + 20000));
  write_file(dir / "b", Bytes(text.begin() + 20000, text.begin() + 50000));
  const ProgramResult packed =
      run_program({"-c", "--block-size", "4K", (dir / "a").string(), (dir / "b").string()});
  ASSERT_EQ(packed.exit_status, 0);
  const Bytes file = bytes_of(packed.out);
  const std::vector<std::uint64_t> offsets = block_offsets(file);
  ASSERT_EQ(offsets.size(), 5u + 8u);
  const std::string path = (dir / "ab.alzw").string();
  const auto named = [&](std::size_t number) {
    return "alzw: " + path + ": damaged block " + std::to_string(number) + " at byte " +
           std::to_string(offsets[number - 1]) + "\n";
  };
  for (const std::size_t number : {std::size_t{2}, std::size_t{9}}) {
    ASSERT_EQ(file[offsets[number - 1]], 1) << "a coded block";
    Bytes payload = file;
    payload[offsets[number - 1] + 14] ^= 0x80;  // the first code is above every literal
    Bytes header = file;
    header[offsets[number - 1] + 5] ^= 0x01;  // the plain size, its check now wrong
    for (const auto& [what, damaged, listed] :
         {std::tuple{"payload", payload, false}, std::tuple{"block header", header, true}}) {
      SCOPED_TRACE(std::string(what) + " of block " + std::to_string(number));
      write_file(path, damaged);
      for (const char* threads : {"-T1", "-T4"}) {
        for (const char* mode : {"-t", "-dc"}) {
          const ProgramResult r = run_program({threads, mode, path});
          EXPECT_EQ(r.exit_status, 1) << threads << " " << mode;
          EXPECT_EQ(r.err, named(number)) << threads << " " << mode;
        }
      }
      const ProgramResult l = run_program({"-l", path});
      EXPECT_EQ(l.exit_status, listed ? 1 : 0);
      EXPECT_EQ(l.err, listed ? named(number) : "");
    }
  }
}

// Many small blocks, each restarting the coders that the last one used:
// every thread count restores them, and a listing read through a pipe
// passes over their payloads.
TEST(FrontEndThreads, ManySmallBlocksRestoreOnEveryThreadCount) {
  ScratchDir dir;
  const Bytes text = sample();
  Bytes input(text.begin(), text.begin() + 20000);
  const Bytes noise = random_bytes(3000, 5);
  input.insert(input.end(), noise.begin(), noise.end());
  FrameHeader header;
  header.block_size = 7;
  Bytes frame;
  ASSERT_EQ(compress_frame(input, header, frame), Status::ok);
  for (const char* threads : {"-T1", "-T2", "-T5"}) {
    const ProgramResult r = pipe_through({threads, "-d"}, frame);
    EXPECT_EQ(r.exit_status, 0) << threads;
    EXPECT_TRUE(bytes_of(r.out) == input) << threads;
  }
  const ProgramResult listed = pipe_through({"-l"}, frame);
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_NE(listed.out.find(" 3286 "), std::string::npos) << listed.out;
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
  const ProgramResult eight =
      run_program({"-T7", "-c", "-8", "--auto", "--lookahead", "--block-size", "64K", mix});
  EXPECT_TRUE(run_program({"-c", "-9", "--block-size", "64K", mix}).out == eight.out);
  // --auto holds beside a level in either order; a later level alone ends -9's.
  EXPECT_TRUE(
      run_program({"-T7", "-c", "--auto", "--lookahead", "-8", "--block-size", "64K", mix}).out ==
      eight.out);
  EXPECT_TRUE(run_program({"-c", "-9", "-7", "--block-size", "64K", mix}).out ==
              run_program({"-c", "-7", "--block-size", "64K", mix}).out);
  // Never larger than any one candidate for the whole file, but for the
  // 18 bytes a block spends on settings of its own.
  const std::size_t blocks = (input.size() + 65535) / 65536;
  for (const Settings& s : auto_candidates(level_settings(kDefaultLevel))) {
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
  EXPECT_EQ(decompress_frame(bytes_of(chosen.out), library), Status::ok);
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
