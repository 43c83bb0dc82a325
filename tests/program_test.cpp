// The real program: the report line to the character, exit statuses, and
// what happens to the files when a run cannot go ahead.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

// Builds the words of a command line in the order mode, adaptive, settings, input, output. Five
// settings, as in "12 0 0 10 0", give nine words in all.
std::vector<std::string> args(const std::string& mode, const std::string& adaptive,
                              const std::string& settings, const fs::path& in,
                              const fs::path& out) {
  std::vector<std::string> a{mode, adaptive};
  std::string word;
  // The added space ends the last setting, which would otherwise stay in `word` and be lost. The
  // empty check means that doubled or leading spaces add no empty argument.
  for (char c : settings + " ") {
    if (c == ' ') {
      if (!word.empty()) a.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  a.push_back(in.string());
  a.push_back(out.string());
  return a;
}

// `settings` is one string for args() to split. The path is left out of `line` because the scratch
// directory is known only at run time.
struct ReportCase {
  std::string adaptive, settings, input, line;  // `line` follows "<path> "
};

// The percentages fit 9-bit codes, the end code included, set against the input plus one byte.
// "aaa" takes two codes and the end, 27 bits against 32, so 15.63% is saved; empty input takes 9
// bits against 8, so -12.50%. The long string gives 17 codes, 153 bits against 200, hence 23.50%.
TEST(Program, ReportLineToTheCharacter) {
  const ReportCase cases[] = {
      {"NIE", "12 0 0 10 0", "TOBEORNOTTOBEORTOBEORNOT", "\t\t[ 12 0 0 10 0 ] \t\t\t23.50%\n"},
      {"TAK", "12 0 0 10 0", "TOBEORNOTTOBEORTOBEORNOT", "mod.\t\t[ 12 0 0 10 0 ] \t\t\t23.50%\n"},
      {"yes", "12 0 0 10 0", "", "mod.\t\t[ 12 0 0 10 0 ] \t\t\t-12.50%\n"},
      {"NIE", "12 0 3 10 0", "a", "\t\t[ 12 0 3 10 0 ] \t\t\t-12.50%\n"},
      {"NIE", "12 0 0 10 0", "ab", "\t\t[ 12 0 0 10 0 ] \t\t\t-12.50%\n"},
      {"NIE", "12abc 0 0 10 0", "aaa", "\t\t[ 12 0 0 10 0 ] \t\t\t15.63%\n"},
      {"TAK", "16 -1 5 -7 -5", "aaa", "mod.\t\t[ 16 -1 5 -7 -5 ] \t\t\t15.63%\n"},
  };
  ScratchDir dir;
  // The cases share their file names, so a later, shorter case also shows that nothing of an
  // earlier, longer output is left behind.
  for (const auto& c : cases) {
    write_file(dir / "in", to_bytes(c.input));
    const ProgramResult r = run_program(args("c", c.adaptive, c.settings, dir / "in", dir / "out"));
    EXPECT_EQ(r.exit_status, 0) << c.settings;
    EXPECT_EQ(r.out, (dir / "in").string() + " " + c.line);
    EXPECT_EQ(r.err, "");
    // Unpacking gets the same adaptive word and settings as packing did, even "12abc", which the
    // report shows as 12.
    const ProgramResult back =
        run_program(args("d", c.adaptive, c.settings, dir / "out", dir / "back"));
    EXPECT_EQ(back.exit_status, 0);
    EXPECT_EQ(back.out, "");  // a decompress run prints nothing on success
    EXPECT_EQ(read_file(dir / "back"), to_bytes(c.input));
  }
}

// The lines are one word short, a capital mode letter and an unknown mode. The input exists, so a
// missing file can't be the cause, and status 2 sets usage errors apart from the status 1 of
// failed runs.
TEST(Program, CommandLinesThatCannotRunPrintUsageAndTouchNothing) {
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  // No argument at all is a usage error only on a terminal (front_end_test);
  // from /dev/null it filters.
  const std::vector<std::vector<std::string>> lines = {
      {"c", "NIE", "12", "0", "0", "10", "0", (dir / "in").string()},
      {"C", "NIE", "12", "0", "0", "10", "0", (dir / "in").string(), (dir / "out").string()},
      {"x", "NIE", "12", "0", "0", "10", "0", (dir / "in").string(), (dir / "out").string()},
  };
  for (const auto& line : lines) {
    const ProgramResult r = run_program(line);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.out.find("usage: alzw"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

std::string warning(std::size_t after_end) {
  return "Warning: ignored " + std::to_string(after_end) + (after_end == 1 ? " byte" : " bytes") +
         " after the end of the packed data.\n";
}

// Bytes after a stream's end are restored up to it, kept, and reported with
// status 2: on standard output, or on standard error when that carries the
// data; the same through --threads and --trace.
TEST(Program, BytesAfterTheEndAreReportedAndTheRestoredFileKept) {
  ScratchDir dir;
  const Bytes text = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes packed = encode_bytes(text, Settings{true, 12, 0, 0, 10, 0}).packed;
  Bytes twice = packed;
  twice.insert(twice.end(), packed.begin(), packed.end());
  Bytes one_more = packed;
  one_more.push_back(0);
  const Bytes big = prose(400000, 4);  // several of the reader's chunks after the end
  Bytes long_tail = packed;
  long_tail.insert(long_tail.end(), big.begin(), big.end());
  const std::pair<Bytes, std::size_t> files[] = {
      {packed, 0}, {twice, packed.size()}, {one_more, 1}, {long_tail, big.size()}};
  const std::vector<std::vector<std::string>> prefixes = {
      {}, {"--threads", "4"}, {"--trace", (dir / "trace").string()}};
  write_file(dir / "plain", text);
  ASSERT_EQ(run_program(traced((dir / "trace-c").string(),
                               nine_arguments("c", "TAK 12 0 0 10 0", (dir / "plain").string(),
                                              (dir / "p").string())))
                .exit_status,
            0);
  for (const auto& [file, after_end] : files) {
    write_file(dir / "packed", file);
    const int status = after_end == 0 ? 0 : 2;
    const std::string message = after_end == 0 ? "" : warning(after_end);
    for (const auto& prefix : prefixes) {
      SCOPED_TRACE(std::to_string(file.size()) + " bytes, " +
                   (prefix.empty() ? "no prefix" : prefix[0]));
      for (const char* output : {"out", "-"}) {
        std::vector<std::string> line = prefix;
        const std::string out = output == std::string("-") ? "-" : (dir / output).string();
        const auto nine = nine_arguments("d", "TAK 12 0 0 10 0", (dir / "packed").string(), out);
        line.insert(line.end(), nine.begin(), nine.end());
        const ProgramResult r = run_program(line);
        EXPECT_EQ(r.exit_status, status);
        if (out == "-") {
          EXPECT_EQ(to_bytes(r.out), text);
          EXPECT_EQ(r.err, message);
        } else {
          EXPECT_EQ(read_file(out), text);
          EXPECT_EQ(r.out, message);
          EXPECT_EQ(r.err, "");
          fs::remove(out);
        }
        if (!prefix.empty() && prefix[0] == "--trace") {
          EXPECT_EQ(read_file(dir / "trace"), read_file(dir / "trace-c"));
        }
      }
    }
  }
}

// A file decoded with other settings whose end code comes early: at NIE 9
// every code is 9 bits, so the first nine one bits on a code's place end the
// stream, and what follows its padding is reported.
TEST(Program, AnEndCodeReadTooEarlyIsReported) {
  ScratchDir dir;
  const Bytes plain = prose(60000, 3);
  const Bytes packed = encode_bytes(plain, Settings{true, 12, 0, 0, 10, 0}).packed;
  // The index of the first 9-bit place holding 511.
  std::size_t end_code = 0;
  for (std::uint32_t code = 0;; ++end_code) {
    ASSERT_LE(9 * (end_code + 1), 8 * packed.size()) << "no 511 on a 9-bit code's place";
    for (std::size_t bit = 9 * end_code; bit < 9 * end_code + 9; ++bit)
      code = (code << 1 | ((packed[bit / 8] >> (7 - bit % 8)) & 1)) & 511;
    if (code == 511) break;
  }
  const Settings nine_bits{false, 9, 0, 0, 10, 0};
  const DecodeResult early = decode_bytes(packed, nine_bits, false);
  ASSERT_EQ(early.status, Status::end_of_stream);
  ASSERT_LT(early.plain.size(), plain.size());

  write_file(dir / "packed", packed);
  const ProgramResult r = run_program(
      nine_arguments("d", "NIE 9 0 0 10 0", (dir / "packed").string(), (dir / "out").string()));
  EXPECT_EQ(r.exit_status, 2);
  // The end code, then 10 bits of padding; the bits that do not fill a byte are dropped.
  const std::size_t stream_bytes = (9 * (end_code + 1) + 10) / 8;
  EXPECT_EQ(r.out, warning(packed.size() - stream_bytes));
  EXPECT_EQ(read_file(dir / "out"), early.plain);
}

// Guards the order of opening: an output truncated before the input is known to open would lose
// its old contents.
TEST(Program, MissingInputLeavesAnExistingOutputAlone) {
  ScratchDir dir;
  write_file(dir / "out", to_bytes("precious"));
  for (const char* mode : {"c", "d"}) {
    const ProgramResult r =
        run_program(args(mode, "NIE", "12 0 0 10 0", dir / "nope", dir / "out"));
    EXPECT_EQ(r.exit_status, 1);
    // Compressing has already printed the input path when opening fails, while decompressing
    // prints the message alone.
    const std::string prefix = std::string(mode) == "c" ? (dir / "nope").string() + " " : "";
    EXPECT_EQ(r.out, prefix + "Fatal error opening files.\n");
    EXPECT_EQ(read_file(dir / "out"), to_bytes("precious"));
  }
}

TEST(Program, OutputThatCannotBeCreated) {
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  const ProgramResult r =
      run_program(args("c", "NIE", "12 0 0 10 0", dir / "in", dir / "no-such-dir" / "out"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, (dir / "in").string() + " Fatal error opening files.\n");
}

// A hard link and a symbolic link have other names for the same file, so comparing path text would
// miss them. Opening such an output for writing would empty the input before it is read, hence the
// check of its contents after every run.
TEST(Program, SameFileIsRefusedAlsoThroughLinks) {
  ScratchDir dir;
  const Bytes data = to_bytes("the only copy");
  write_file(dir / "in", data);
  fs::create_hard_link(dir / "in", dir / "hard");
  fs::create_symlink(dir / "in", dir / "soft");
  for (const char* mode : {"c", "d"}) {
    for (const char* other : {"in", "hard", "soft"}) {
      const ProgramResult r =
          run_program(args(mode, "NIE", "12 0 0 10 0", dir / "in", dir / other));
      EXPECT_EQ(r.exit_status, 1) << mode << " " << other;
      EXPECT_NE(r.out.find("Fatal error: input and output are the same file.\n"), std::string::npos)
          << r.out;
      EXPECT_EQ(read_file(dir / "in"), data);
    }
  }
}

// A directory can be opened for reading on Linux and fails at the first read, so the expected
// message is the one for reading, not opening. No output may remain afterwards.
TEST(Program, DirectoryAsInputIsAReadError) {
  ScratchDir dir;
  fs::create_directory(dir / "folder");
  for (const char* mode : {"c", "d"}) {
    const ProgramResult r =
        run_program(args(mode, "NIE", "12 0 0 10 0", dir / "folder", dir / "out"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("Fatal error reading input file.\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// /dev/full opens normally and then fails writes with "no space left", which stands in for a full
// disk.
TEST(Program, FullDiskIsAWriteError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  // Random bytes hardly compress, so the output is far larger than a usual stream buffer and
  // writing fails during the run, not just at its end.
  const Bytes data = random_bytes(300000, 9);
  write_file(dir / "in", data);
  const ProgramResult c = run_program(args("c", "NIE", "12 0 0 10 0", dir / "in", "/dev/full"));
  EXPECT_EQ(c.exit_status, 1);
  EXPECT_EQ(c.out, (dir / "in").string() +
                       " \t\t[ 12 0 0 10 0 ] \t\t\tFatal error writing output file.\n");
  // Even a tiny output, which fits the stream's buffer, fails at the flush.
  write_file(dir / "small", to_bytes("x"));
  const ProgramResult small =
      run_program(args("c", "NIE", "12 0 0 10 0", dir / "small", "/dev/full"));
  EXPECT_EQ(small.exit_status, 1);
  EXPECT_NE(small.out.find("Fatal error writing output file.\n"), std::string::npos);

  // An assertion, because the decompress run below needs a good packed file to get as far as
  // writing.
  ASSERT_EQ(run_program(args("c", "NIE", "12 0 0 10 0", dir / "in", dir / "packed")).exit_status,
            0);
  const ProgramResult d = run_program(args("d", "NIE", "12 0 0 10 0", dir / "packed", "/dev/full"));
  EXPECT_EQ(d.exit_status, 1);
  EXPECT_EQ(d.out, "Fatal error writing output file.\n");
}

// Widths 8 and 17 lie just outside the accepted range, and "x" has no leading digits to read as a
// number. The input exists, so the settings alone cause the refusal.
TEST(Program, SettingsNoRunCanUseAreRefusedBeforeAnyFileIsOpened) {
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  const std::pair<std::string, std::string> cases[] = {
      {"8 0 0 10 0", "Fatal error: maximum code width must be 9 to 16.\n"},
      {"17 0 0 10 0", "Fatal error: maximum code width must be 9 to 16.\n"},
      {"x 0 0 10 0", "Fatal error: maximum code width must be 9 to 16.\n"},
      {"12 0 0 0 0", "Fatal error: check interval must not be 0.\n"},
  };
  for (const char* mode : {"c", "d"}) {
    for (const auto& [settings, message] : cases) {
      const ProgramResult r = run_program(args(mode, "TAK", settings, dir / "in", dir / "out"));
      EXPECT_EQ(r.exit_status, 1) << settings;
      // The whole output is compared in both modes: even compressing prints no input path first,
      // so the settings are checked before the report line begins.
      EXPECT_EQ(r.out, message);
      EXPECT_FALSE(fs::exists(dir / "out"));
    }
  }
}

// Runs the narrowest and the widest code limit, 9 and 16 bits, over each corpus file. A failed run
// stops the test, since the next step would otherwise read a missing file or one left by an
// earlier round.
TEST(Program, CorpusFileRoundTripsThroughTheProgram) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found";
  ScratchDir dir;
  for (const auto& path : files) {
    for (const char* settings : {"16 0 0 10 0", "9 0 0 10 0"}) {
      ASSERT_EQ(run_program(args("c", "TAK", settings, path, dir / "p")).exit_status, 0);
      ASSERT_EQ(run_program(args("d", "TAK", settings, dir / "p", dir / "r")).exit_status, 0);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files' contents; the path
      // and settings identify the case.
      EXPECT_TRUE(read_file(dir / "r") == read_file(path)) << path << " " << settings;
    }
  }
}

}  // namespace
}  // namespace alzw::test
