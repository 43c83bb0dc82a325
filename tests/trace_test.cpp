// The --trace option: one CSV row per working progress check, the same for
// the compress and the decompress run, and its failures.

#include "app/nine/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "stream/code_space.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

// Nine columns. The last two stay empty on a check that tried no prune, which is how the tests
// below tell such rows apart.
const char kHeader[] = "check,plain_bits,packed_bits,ratio,change,score,table_full,kept,roots";

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline gives no final part when the text ends in the separator, so it is added here: "0,,"
  // splits into "0", "" and "". Rows without a prune end this way and would otherwise come out one
  // field short. Empty text gives no parts at all.
  if (!text.empty() && text.back() == sep) parts.emplace_back();
  return parts;
}

std::string text_of(const fs::path& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// Text whose vocabulary changes every few kilobytes, so that the ratio
// worsens after each change and a small table is pruned again and again.
Bytes shifting_text() {
  // The fixed seed gives every run of the tests the same text. Twelve phases of 900 words, each of
  // 3 to 8 letters and a space, make between 43200 and 97200 bytes.
  std::mt19937 gen(7);
  std::string out;
  for (int phase = 0; phase < 12; ++phase) {
    std::vector<std::string> words;
    for (int w = 0; w < 40; ++w) {
      std::string word;
      // The bound is drawn again before every letter, so short words are likelier than long ones.
      // Each of these draws also advances the generator, so moving the draw out of the loop would
      // change all the text after it, and with it where the prunes fall.
      for (int k = 0; k < 3 + static_cast<int>(gen() % 6); ++k) {
        word += static_cast<char>('a' + (gen() + static_cast<unsigned>(phase) * 7) % 26);
      }
      words.push_back(word);
    }
    for (int n = 0; n < 900; ++n) out += words[gen() % words.size()] + " ";
  }
  return to_bytes(out);
}

std::vector<std::string> with_options(std::vector<std::string> options,
                                      const std::vector<std::string>& args) {
  options.insert(options.end(), args.begin(), args.end());
  return options;
}

std::vector<std::string> line(const std::string& mode, const std::string& settings,
                              const std::string& in, const std::string& out) {
  return nine_arguments(mode, settings, in, out);
}

TEST(Trace, RowsMatchEveryCheckAndAreTheSameForBothRuns) {
  const Bytes input = shifting_text();
  // These settings and the argument string below must describe the same run, because the rows the
  // program writes are compared with a log made by encoding in this process.
  const Settings s{true, 9};
  const std::string settings = "TAK 9 0 0 10 0";
  ScratchDir dir;
  write_file(dir / "in", input);

  // A run without --trace, to show that tracing alters neither the report nor the packed file.
  const ProgramResult plain =
      run_program(line("c", settings, (dir / "in").string(), (dir / "plain").string()));
  const ProgramResult c = run_program(traced(
      (dir / "c.csv").string(), line("c", settings, (dir / "in").string(), (dir / "p").string())));
  ASSERT_EQ(c.exit_status, 0);
  EXPECT_EQ(c.out, plain.out);                                    // the report line is unchanged
  EXPECT_TRUE(read_file(dir / "p") == read_file(dir / "plain"));  // and so is every packed byte

  // Row for row what the progress check saw, with floats that read back exactly.
  const CheckLog log = encode_bytes(input, s).checks;
  const std::vector<std::string> rows = split(text_of(dir / "c.csv"), '\n');
  ASSERT_EQ(rows.size(), log.size() + 2);  // header, rows, and the empty rest after the last \n
  EXPECT_EQ(rows.front(), kHeader);
  EXPECT_EQ(rows.back(), "");
  // `prunes` counts the checks that tried to prune, and `fruitful` those that kept at least one
  // root.
  int prunes = 0;
  int fruitful = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const CheckRecord& r = log[i];
    // Row 0 is the header, so check i stands in row i + 1. The size assertion above keeps that
    // index in range.
    const std::vector<std::string> f = split(rows[i + 1], ',');
    ASSERT_EQ(f.size(), 9u) << rows[i + 1];
    EXPECT_EQ(std::stoll(f[0]), r.check_number);
    EXPECT_EQ(std::stoull(f[1]), r.plain_bits);
    EXPECT_EQ(std::stoull(f[2]), r.packed_bits);
    // The comparison is exact, not approximate, so the trace has to print enough digits for strtof
    // to return the very same float.
    EXPECT_EQ(std::strtof(f[3].c_str(), nullptr), r.ratio) << rows[i + 1];
    EXPECT_EQ(std::strtof(f[4].c_str(), nullptr), r.change) << rows[i + 1];
    EXPECT_EQ(std::strtof(f[5].c_str(), nullptr), r.score) << rows[i + 1];
    EXPECT_EQ(std::stoi(f[6]), r.table_full ? 1 : 0);
    // A negative count marks a check that tried no prune; both columns must then be empty, which
    // joining them tests at once.
    if (r.kept < 0) {
      EXPECT_EQ(f[7] + f[8], "") << rows[i + 1];
      continue;
    }
    prunes += 1;
    // The names cross over here: the record's `kept` is the roots column, while the kept column
    // holds the number of table entries left. After a prune that kept no root, the entries must be
    // 0 whatever next_free says.
    EXPECT_EQ(std::stoll(f[8]), r.kept);
    EXPECT_EQ(std::stoul(f[7]), r.kept == 0 ? 0u : entries_below(r.next_free));
    EXPECT_EQ(r.entries, r.kept == 0 ? 0u : entries_below(r.next_free));
    if (r.kept > 0) {
      fruitful += 1;
      EXPECT_GE(std::stoll(f[7]), r.kept);  // each root brings its prefixes
    }
  }
  // Guards the test itself: if the input stopped causing prunes, the checks on the last two
  // columns would pass without testing anything.
  EXPECT_GE(fruitful, 3) << "the input should prune several times";
  EXPECT_GE(prunes, fruitful);

  const ProgramResult d =
      run_program(traced((dir / "d.csv").string(),
                         line("d", settings, (dir / "p").string(), (dir / "back").string())));
  ASSERT_EQ(d.exit_status, 0);
  EXPECT_EQ(d.out, "");
  EXPECT_TRUE(read_file(dir / "back") == input);
  // The decoder has to reach the same checks with the same figures, so the two traces must agree
  // as text, down to the last digit.
  EXPECT_EQ(text_of(dir / "d.csv"), text_of(dir / "c.csv"));
}

// A thinned trace keeps, in order, every N-th row of the full one, every
// prune attempt, every row where table_full changed, and the last row.
TEST(Trace, EveryNthCheckKeepsThePrunesTheTableChangesAndTheEnd) {
  ScratchDir dir;
  write_file(dir / "in", shifting_text());
  const std::string settings = "TAK 9 0 0 10 0";
  const std::string in = (dir / "in").string();
  ASSERT_EQ(run_program(
                traced((dir / "all.csv").string(), line("c", settings, in, (dir / "all").string())))
                .exit_status,
            0);
  const std::vector<std::string> all = split(text_of(dir / "all.csv"), '\n');
  // Ensures that there are enough rows for a step of 7 to leave some out.
  ASSERT_GT(all.size(), 100u);

  // 1 keeps every row, and 7 drops most of the ordinary ones. 100000 is beyond the number of
  // checks, as the text has under 100000 bytes, so only the first check and the rows kept for
  // other reasons remain.
  for (const int every : {1, 7, 100000}) {
    SCOPED_TRACE(every);
    const std::string n = std::to_string(every);
    const ProgramResult c =
        run_program(with_options({"--trace-every", n, "--trace", (dir / "c.csv").string()},
                                 line("c", settings, in, (dir / "p").string())));
    ASSERT_EQ(c.exit_status, 0);
    EXPECT_TRUE(read_file(dir / "p") == read_file(dir / "all"));

    // Rows 1 .. size-2 of `all` are the checks; the last entry is empty.
    std::string expected = all.front() + "\n";
    bool was_full = false;
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
      const std::vector<std::string> f = split(all[i], ',');
      const bool full = f[6] == "1";
      // Counting from i - 1 always keeps the first check: a step of 7 keeps rows 1, 8, 15 and so
      // on. The last check is at size - 2, because split() leaves an empty entry after the final
      // newline.
      if ((i - 1) % every == 0 || !f[7].empty() || full != was_full || i + 2 == all.size()) {
        expected += all[i] + "\n";
      }
      // Updated for dropped rows too, so a change is judged against the check just before it and
      // not against the last row kept.
      was_full = full;
    }
    const std::string thinned = text_of(dir / "c.csv");
    EXPECT_EQ(thinned, expected);
    if (every == 1) {
      EXPECT_EQ(thinned, text_of(dir / "all.csv"));
    }

    // The decoder gets the options in another order and runs on two threads, and must still thin
    // its trace to the same rows.
    const ProgramResult d = run_program(
        with_options({"--trace", (dir / "d.csv").string(), "--threads", "2", "--trace-every", n},
                     line("d", settings, (dir / "p").string(), (dir / "back").string())));
    ASSERT_EQ(d.exit_status, 0);
    EXPECT_EQ(text_of(dir / "d.csv"), thinned);
    fs::remove(dir / "back");
  }
}

// The count runs from code 256 up to, but not including, next_free, and leaves out 511, 1023 and
// the other all-ones codes. For 1024 that is 768 codes less two, 766; for 65534 it is 65278 less
// seven, 65271. 512 gives the same 255 as 511 because code 511 does not count.
TEST(Trace, EntriesKeptSkipTheAllOnesCodes) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {256, 0}, {257, 1}, {511, 255}, {512, 255}, {513, 256}, {1024, 766}, {65534, 65271},
  };
  for (const auto& [next_free, entries] : cases) EXPECT_EQ(entries_below(next_free), entries);
}

TEST(Trace, GoesToStandardOutputWithTheReportOnStandardError) {
  ScratchDir dir;
  write_file(dir / "in", to_bytes("TOBEORNOTTOBEORTOBEORNOT"));
  const ProgramResult r = run_program(
      traced("-", line("c", "NIE 12 0 0 10 0", (dir / "in").string(), (dir / "p").string())));
  EXPECT_EQ(r.exit_status, 0);
  // With the rows on standard output, its first line must be the header, so the report cannot come
  // before it.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), kHeader);
  EXPECT_EQ(r.err, (dir / "in").string() + " \t\t[ 12 0 0 10 0 ] \t\t\t23.50%\n");
}

TEST(Trace, BadTracePathsFailBeforeAnyOutputIsMade) {
  ScratchDir dir;
  const Bytes data = to_bytes("precious data, the only copy");
  write_file(dir / "in", data);
  const std::string in = (dir / "in").string();
  const std::string out = (dir / "out").string();
  const std::string no_dir = (dir / "missing" / "t.csv").string();
  const std::string clash = "Fatal error: the trace file is the input or the output.\n";
  struct Case {
    std::string trace, mode, in, out, message;
  };
  // In the fourth case the input is given as "-" and the trace names the file behind standard
  // input, so comparing the path arguments alone would not find the clash. In the last case the
  // trace and the packed data would both go to standard output.
  const Case cases[] = {
      {no_dir, "c", in, out, "Fatal error opening trace file.\n"},
      {no_dir, "d", in, out, "Fatal error opening trace file.\n"},
      {in, "c", in, out, clash},
      {in, "d", "-", out, clash},  // the input arrives on stdin
      {"-", "c", in, "-", clash},
  };
  for (const Case& c : cases) {
    const ProgramResult r =
        run_program(traced(c.trace, line(c.mode, "TAK 12 0 0 10 0", c.in, c.out)), in);
    EXPECT_EQ(r.exit_status, 1) << c.trace;
    // The two streams are joined, so the message may arrive on either, but nothing else may be
    // printed.
    EXPECT_EQ(r.out + r.err, c.message) << c.trace;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.trace;
    // Opening the trace for writing would empty the input in the clash cases, so the refusal has
    // to come first.
    EXPECT_TRUE(read_file(dir / "in") == data);
  }

  // An existing output named as the trace is refused too, and stays as it was.
  write_file(dir / "out", to_bytes("old output"));
  const ProgramResult r = run_program(traced(out, line("c", "TAK 12 0 0 10 0", in, out)));
  EXPECT_EQ(r.out, clash);
  EXPECT_EQ(text_of(dir / "out"), "old output");
}

TEST(Trace, AFullDiskIsAWriteErrorButThePackedFileStays) {
  // Writes to /dev/full fail for lack of space, which stands in for a full disk; systems without
  // that device skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  write_file(dir / "in", to_bytes("ab"));
  const ProgramResult r = run_program(traced(
      "/dev/full", line("c", "NIE 12 0 0 10 0", (dir / "in").string(), (dir / "p").string())));
  EXPECT_EQ(r.exit_status, 1);
  // The report comes before the trace error, and the packed file is still complete, though the
  // exit status is 1.
  EXPECT_EQ(r.out, (dir / "in").string() +
                       " \t\t[ 12 0 0 10 0 ] \t\t\t-12.50%\nFatal error writing trace file.\n");
  EXPECT_TRUE(read_file(dir / "p") == (Bytes{0x30, 0x98, 0xBF, 0xE0}));
}

TEST(Trace, MissingPathOrArgumentsIsAUsageError) {
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  const std::string t = (dir / "t.csv").string();
  // The third line is one argument short. In the fourth, "c" is taken for the trace path, which
  // leaves eight arguments where nine are needed.
  std::vector<std::vector<std::string>> lines = {
      {"--trace"},
      {"--trace", t},
      {"--trace", t, "c", "NIE", "12", "0", "0", "10", "0", (dir / "in").string()},
      {"--trace", "c", "NIE", "12", "0", "0", "10", "0", (dir / "in").string(), "out"},
  };
  // --trace-every wants a whole number from 1, once, and a trace to thin.
  const std::vector<std::string> nine = line("c", "NIE 12 0 0 10 0", (dir / "in").string(), "out");
  // "+5" and "5x" show that a sign or trailing characters are refused even where a lenient parser
  // would read 5. The first case has no trace to thin, and the last gives the option twice with
  // values that are each valid alone.
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--trace-every", "10"},
           {"--trace", t, "--trace-every", "0"},
           {"--trace", t, "--trace-every", "-1"},
           {"--trace", t, "--trace-every", "+5"},
           {"--trace", t, "--trace-every", "5x"},
           {"--trace", t, "--trace-every", ""},
           {"--trace", t, "--trace-every", "99999999999999999999"},
           {"--trace-every", "2", "--trace", t, "--trace-every", "3"},
       }) {
    lines.push_back(with_options(options, nine));
  }
  const std::string usage = run_program({"--help"}).out;
  for (const auto& args : lines) {
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, usage);
    // The trace file must not be created, even where its own path is valid and only --trace-every
    // is wrong.
    EXPECT_FALSE(fs::exists(t));
  }
}

}  // namespace
}  // namespace alzw::test
