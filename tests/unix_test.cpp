// The program as a shell tool: "-" for standard input and output, where the
// report line goes, the refusal to write packed data to a terminal, help,
// version and usage.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "tests/helpers.h"
#include "tests/terminal.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> line(const std::string& mode, const std::string& adaptive,
                              const std::string& in, const std::string& out) {
  return {mode, adaptive, "12", "0", "0", "10", "0", in, out};
}

// Runs the program with the given descriptors as its standard streams, for
// the cases run_program cannot set up (a terminal, /dev/full, appending).
int run_with_fds(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  return wait_program(spawn_program(args, in_fd, out_fd, err_fd));
}

std::string text_of(const fs::path& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// A real text from the corpus, or, without the corpus, a text-like input
// large enough to fill a 12-bit table and prune it.
fs::path sample_file(const ScratchDir& dir) {
  for (const auto& path : corpus_files()) {
    if (path.filename() == "alice29.txt") return path;
  }
  Bytes text = random_bytes(200000, 5);
  for (auto& b : text) b = static_cast<std::uint8_t>(b % 9 == 0 ? ' ' : 'a' + b % 7);
  write_file(dir / "sample", text);
  return dir / "sample";
}

// Every way of naming the two ends gives the same packed bytes and the same
// restored file; only where the report line appears changes.
TEST(Pipes, EveryMixOfPathsAndStreamsCodesByteForByte) {
  ScratchDir dir;
  const fs::path original = sample_file(dir);
  const Bytes plain = read_file(original);
  for (const std::string adaptive : {"TAK", "NIE"}) {
    const ProgramResult by_path =
        run_program(line("c", adaptive, original.string(), (dir / "ref").string()));
    ASSERT_EQ(by_path.exit_status, 0);
    const Bytes reference = read_file(dir / "ref");
    const std::string line_after_path = by_path.out.substr(original.string().size());
    ASSERT_EQ(line_after_path.substr(0, 2), adaptive == "TAK" ? " m" : " \t");

    for (const bool in_pipe : {false, true}) {
      for (const bool out_pipe : {false, true}) {
        const std::string what =
            adaptive + (in_pipe ? " stdin" : " path") + (out_pipe ? " to stdout" : " to path");
        const std::string in = in_pipe ? "-" : original.string();
        const std::string out = out_pipe ? "-" : (dir / "packed").string();
        const ProgramResult c = run_program(line("c", adaptive, in, out), original.string());
        EXPECT_EQ(c.exit_status, 0) << what;
        // Standard output holds nothing but the data when it carries data.
        const std::string report = in + line_after_path;
        EXPECT_EQ(out_pipe ? c.err : c.out, report) << what;
        if (!out_pipe) {
          EXPECT_EQ(c.err, "") << what;
        }
        const Bytes packed = out_pipe ? to_bytes(c.out) : read_file(dir / "packed");
        EXPECT_TRUE(packed == reference) << what;

        const std::string back = out_pipe ? "-" : (dir / "back").string();
        const ProgramResult d =
            run_program(line("d", adaptive, in_pipe ? "-" : (dir / "ref").string(), back),
                        (dir / "ref").string());
        EXPECT_EQ(d.exit_status, 0) << what;
        EXPECT_EQ(d.err, "") << what;
        const Bytes restored = out_pipe ? to_bytes(d.out) : read_file(dir / "back");
        if (!out_pipe) {
          EXPECT_EQ(d.out, "") << what;
        }
        EXPECT_TRUE(restored == plain) << what;
      }
    }
  }
}

TEST(Pipes, FailuresOfPipedRunsAreReportedOnStandardError) {
  ScratchDir dir;
  // The first 9-bit code is 300, which no encoder writes before any entry.
  write_file(dir / "damaged", Bytes{0x96, 0x00, 0x00, 0x00});
  const ProgramResult d = run_program(line("d", "NIE", "-", "-"), (dir / "damaged").string());
  EXPECT_EQ(d.exit_status, 1);
  EXPECT_EQ(d.err, "300 Fatal error during code expansion.\n");
  EXPECT_EQ(d.out, "");

  write_file(dir / "cut", Bytes{0x30});  // "a" without its end code
  const ProgramResult cut = run_program(line("d", "NIE", "-", "-"), (dir / "cut").string());
  EXPECT_EQ(cut.exit_status, 1);
  EXPECT_EQ(cut.err, "Fatal error: packed file ends before its end code.\n");
  // Its one byte holds 8 of the 9 bits of the first code: nothing of a code
  // cut short is restored.
  EXPECT_EQ(cut.out, "");

  const ProgramResult missing = run_program(line("c", "NIE", (dir / "nope").string(), "-"));
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, (dir / "nope").string() + " Fatal error opening files.\n");
  EXPECT_EQ(missing.out, "");

  if (fs::exists("/dev/full")) {
    write_file(dir / "in", to_bytes("some data to pack"));
    const int in = open((dir / "in").c_str(), O_RDONLY);
    const int full = open("/dev/full", O_WRONLY);
    const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(run_with_fds(line("c", "NIE", "-", "-"), in, full, err), 1);
    EXPECT_EQ(text_of(dir / "err"),
              "- \t\t[ 12 0 0 10 0 ] \t\t\tFatal error writing output file.\n");
    close(in);
    close(full);
    close(err);
  }
}

TEST(Pipes, PackedDataIsNeverWrittenToATerminal) {
  Terminal tty;
  if (tty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ScratchDir dir;
  write_file(dir / "in", to_bytes("plain text to show"));
  const int in = open((dir / "in").c_str(), O_RDONLY);
  const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(run_with_fds(line("c", "NIE", (dir / "in").string(), "-"), in, tty.slave, err), 1);
  EXPECT_EQ(text_of(dir / "err"),
            (dir / "in").string() + " Fatal error: will not write packed data to a terminal.\n");
  EXPECT_EQ(tty.drain(), "");

  // Restored data is plain, so it may go to the terminal, as with cat.
  ASSERT_EQ(
      run_program(line("c", "NIE", (dir / "in").string(), (dir / "packed").string())).exit_status,
      0);
  const int packed = open((dir / "packed").c_str(), O_RDONLY);
  EXPECT_EQ(run_with_fds(line("d", "NIE", "-", "-"), packed, tty.slave, err), 0);
  EXPECT_EQ(tty.drain(), "plain text to show");
  close(in);
  close(packed);
  close(err);
}

TEST(Pipes, SameFileIsRefusedAlsoThroughStandardStreams) {
  ScratchDir dir;
  const Bytes data = to_bytes("the only copy");
  write_file(dir / "f", data);
  const std::string f = (dir / "f").string();

  // alzw d ... - f < f would empty f before reading it.
  const ProgramResult from_stdin = run_program(line("d", "NIE", "-", f), f);
  EXPECT_EQ(from_stdin.exit_status, 1);
  EXPECT_EQ(from_stdin.out, "Fatal error: input and output are the same file.\n");
  EXPECT_TRUE(read_file(dir / "f") == data);

  // alzw c ... f - >> f would read its own output without end.
  const int in = open("/dev/null", O_RDONLY);
  const int append = open(f.c_str(), O_WRONLY | O_APPEND);
  const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(run_with_fds(line("c", "NIE", f, "-"), in, append, err), 1);
  EXPECT_EQ(text_of(dir / "err"), f + " Fatal error: input and output are the same file.\n");
  EXPECT_TRUE(read_file(dir / "f") == data);
  close(append);
  close(err);

  // Two standard streams on one device that is no regular file are fine.
  const int null_out = open("/dev/null", O_WRONLY);
  const int null_err = open("/dev/null", O_WRONLY);
  EXPECT_EQ(run_with_fds(line("c", "NIE", "-", "-"), in, null_out, null_err), 0);
  close(in);
  close(null_out);
  close(null_err);
}

TEST(CommandLine, HelpVersionAndUsage) {
  const ProgramResult help = run_program({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part :
       {"usage: alzw [--trace FILE] [--trace-every N] [--threads N] c|d TAK|NIE", "max_width",
        "keep_threshold", "keep_width", "check_interval", "trigger_level", "(12)", "(10)",
        "example", "- - > ", "stores no settings"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(run_program({"-h"}).out, help.out);
  EXPECT_EQ(run_program({"-h"}).exit_status, 0);

  const ProgramResult version = run_program({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, std::string("alzw ") + ALZW_VERSION + "\n");

  // A command line that cannot run shows the same text and exits 2. (An
  // unknown option is the front end's: front_end_test.)
  const std::vector<std::vector<std::string>> unusable = {
      {"c", "NIE", "12"}, {"z", "NIE", "12", "0", "0", "10", "0", "-", "-"}};
  for (const auto& args : unusable) {
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, help.out);
  }
}

}  // namespace
}  // namespace alzw::test
