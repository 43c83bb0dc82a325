// The nine-argument program on several threads: --threads N before the mode
// word, in either order with --trace, changes nothing a run writes or
// prints. The coders take 1 MiB of input (compress) or 256 KiB of packed
// input (decompress) per thread, so the input here is several MiB.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1 << 20;

// 3.5 MiB of text and 1.5 MiB of binary data: from the Silesia files when the
// corpus is there, else a stand-in of the same kinds.
Bytes big_input() {
  const fs::path silesia = fs::path(ALZW_CORPUS_DIR) / "silesia";
  Bytes text = read_file(silesia / "dickens");
  Bytes binary = read_file(silesia / "ooffice");
  // Halving whole multiples keeps both sizes exact, 3670016 and 1572864 bytes, which makes 5 MiB
  // together.
  const std::size_t text_size = 7 * kMiB / 2;
  const std::size_t binary_size = 3 * kMiB / 2;
  // If either file is too short, both are replaced, so the input comes wholly from the corpus or
  // wholly from the seeded generators. The insert below relies on this check, since it takes
  // binary_size bytes without looking at the length again.
  if (text.size() < text_size || binary.size() < binary_size) {
    text = prose(text_size, 21);
    binary = random_bytes(binary_size, 22);
    // One value in five keeps all its bits and the others drop to 0..31, so small values dominate:
    // 200 stays 200, while 201 (0xC9) becomes 9.
    for (auto& b : binary) b = b % 5 == 0 ? b : static_cast<std::uint8_t>(b & 0x1F);
  }
  // The text is cut before the binary part is appended, so the change of content falls at exactly
  // text_size. At 1 MiB a thread, the 5 MiB make five shares to compress, more than four threads
  // take at once.
  text.resize(text_size);
  text.insert(text.end(), binary.begin(), binary.begin() + static_cast<long>(binary_size));
  return text;
}

std::string text_of(const fs::path& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// `options` (--threads, --trace, in the order given) and the nine arguments.
std::vector<std::string> line(std::vector<std::string> options, const std::string& mode,
                              const std::string& settings, const fs::path& in,
                              const fs::path& out) {
  // The options have to stand before the mode word, so the nine arguments go after them. `options`
  // is a copy, and the caller's list stays as it was.
  const std::vector<std::string> rest = nine_arguments(mode, settings, in.string(), out.string());
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

// Each settings string is packed and restored once per way. The first way, on one thread, provides
// the reference output, and every later way has to reproduce it byte for byte.
TEST(ThreadsProgram, AnyThreadCountWritesAndPrintsTheSame) {
  ScratchDir dir;
  const Bytes input = big_input();
  write_file(dir / "in", input);
  const std::string trace_c = (dir / "c.csv").string();
  const std::string trace_d = (dir / "d.csv").string();
  struct Way {
    const char* what;
    std::vector<std::string> options;  // "T" stands for the trace file
  };
  const Way first_ways[] = {
      {"one thread", {"--threads", "1", "--trace", "T"}},
      {"four threads", {"--threads", "4", "--trace", "T"}},
      {"every core by default", {"--trace", "T"}},
  };
  const Way more_ways[] = {
      {"four threads after the trace", {"--trace", "T", "--threads", "4"}},
      {"every core, said", {"--threads", "0", "--trace", "T"}},
  };
  // A check every 100 codes keeps the traces small.
  for (const char* settings : {"NIE 16 0 0 100 0", "NIE 12 0 0 100 0", "TAK 16 0 0 100 0"}) {
    SCOPED_TRACE(settings);
    std::vector<Way> ways(std::begin(first_ways), std::end(first_ways));
    // Only the first settings string also runs the two extra ways, so it makes five round trips
    // and the other two make three each.
    if (std::string(settings) == "NIE 16 0 0 100 0") {
      ways.insert(ways.end(), std::begin(more_ways), std::end(more_ways));
    }
    // These outlive the loop over the ways because every way writes to the same file names. The
    // reference has to be held in memory before the next run replaces the files.
    ProgramResult first;
    Bytes packed;
    std::string c_rows, d_rows;
    for (std::size_t k = 0; k < ways.size(); ++k) {
      SCOPED_TRACE(ways[k].what);
      std::vector<std::string> c_options = ways[k].options;
      std::vector<std::string> d_options = ways[k].options;
      // Each direction gets a trace file of its own, so the decompress run does not overwrite the
      // rows of the compress run before the two are compared.
      for (auto& o : c_options) o = o == "T" ? trace_c : o;
      for (auto& o : d_options) o = o == "T" ? trace_d : o;
      const ProgramResult c = run_program(line(c_options, "c", settings, dir / "in", dir / "p"));
      ASSERT_EQ(c.exit_status, 0) << c.out << c.err;
      EXPECT_EQ(c.err, "");
      const ProgramResult d = run_program(line(d_options, "d", settings, dir / "p", dir / "back"));
      ASSERT_EQ(d.exit_status, 0) << d.out << d.err;
      // Joining the streams checks in one step that both are empty: a successful decompress run
      // prints nothing.
      EXPECT_EQ(d.out + d.err, "");
      EXPECT_TRUE(read_file(dir / "back") == input);
      if (k == 0) {
        first = c;
        packed = read_file(dir / "p");
        c_rows = text_of(trace_c);
        d_rows = text_of(trace_d);
        // substr(4) drops the leading "NIE " or "TAK ", so "NIE 16 0 0 100 0" is looked for as "[
        // 16 0 0 100 0 ]" in the report line.
        EXPECT_NE(c.out.find("[ " + std::string(settings).substr(4) + " ]"), std::string::npos)
            << c.out;
        EXPECT_TRUE(c_rows == d_rows);  // both runs see the same checks
        continue;
      }
      EXPECT_EQ(c.out, first.out);  // the report line
      EXPECT_TRUE(read_file(dir / "p") == packed);
      EXPECT_TRUE(text_of(trace_c) == c_rows);
      EXPECT_TRUE(text_of(trace_d) == d_rows);
    }
  }
}

// The test does not fix how the flipped file must end, only that one thread and four agree on the
// exit status, the messages and whatever output is left.
TEST(ThreadsProgram, DamagedFileEndsAlikeOnOneThreadAndFour) {
  ScratchDir dir;
  write_file(dir / "in", big_input());
  const std::string settings = "NIE 12 0 0 10 0";
  ASSERT_EQ(run_program(line({"--threads", "1"}, "c", settings, dir / "in", dir / "p")).exit_status,
            0);
  const Bytes packed = read_file(dir / "p");
  Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() * 3 / 5));
  Bytes flipped = packed;
  // This changes 39 bytes spread evenly over the file: with 4000000 packed bytes, one every
  // 100000. Multiplying before dividing keeps the spacing even, and XOR with a nonzero value is
  // certain to change each byte it touches.
  for (std::size_t k = 1; k < 40; ++k) flipped[packed.size() * k / 40] ^= 0x5A;
  write_file(dir / "cut", cut);
  write_file(dir / "flipped", flipped);
  for (const char* name : {"cut", "flipped"}) {
    SCOPED_TRACE(name);
    const ProgramResult one =
        run_program(line({"--threads", "1"}, "d", settings, dir / name, dir / "one"));
    const ProgramResult four =
        run_program(line({"--threads", "4"}, "d", settings, dir / name, dir / "four"));
    EXPECT_EQ(four.exit_status, one.exit_status);
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(four.err, one.err);
    // Existence is compared apart from content, so that an output missing on one side shows up as
    // such and not merely as a difference in bytes.
    EXPECT_EQ(fs::exists(dir / "four"), fs::exists(dir / "one"));
    EXPECT_TRUE(read_file(dir / "four") == read_file(dir / "one"));
  }
  // No --threads here, so the default count must report the cut as well, and the message is
  // expected on standard output.
  EXPECT_EQ(run_program(line({}, "d", settings, dir / "cut", dir / "x")).out,
            "Fatal error: packed file ends before its end code.\n");
}

TEST(ThreadsProgram, ThreadCountsFromZeroTo4096AreTaken) {
  ScratchDir dir;
  write_file(dir / "in", prose(100000, 23));
  const std::string settings = "TAK 12 0 0 10 0";
  // The run without --threads is the reference for every count below.
  const ProgramResult plain = run_program(line({}, "c", settings, dir / "in", dir / "plain"));
  ASSERT_EQ(plain.exit_status, 0);
  // 0 and 4096 are the ends of the accepted range; the next test has 4097 refused. The 100000
  // input bytes are less than one thread's 1 MiB share, so the larger counts ask for far more
  // threads than there is work.
  for (const char* n : {"0", "1", "2", "256", "4096"}) {
    SCOPED_TRACE(n);
    const ProgramResult r =
        run_program(line({"--threads", n}, "c", settings, dir / "in", dir / "p"));
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_TRUE(read_file(dir / "p") == read_file(dir / "plain"));
    const ProgramResult d =
        run_program(line({"--threads", n}, "d", settings, dir / "p", dir / "r"));
    EXPECT_EQ(d.exit_status, 0) << d.out << d.err;
    EXPECT_TRUE(read_file(dir / "r") == read_file(dir / "in"));
  }
}

TEST(ThreadsProgram, MissingOrBadThreadCountIsAUsageError) {
  ScratchDir dir;
  write_file(dir / "in", to_bytes("data"));
  const std::string in = (dir / "in").string();
  const std::string out = (dir / "out").string();
  const std::string t = (dir / "t.csv").string();
  const std::vector<std::string> nine = nine_arguments("c", "NIE 12 0 0 10 0", in, out);
  // Puts the options before a complete set of nine arguments, so in the cases built with it the
  // fault lies in the options alone.
  const auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), nine.begin(), nine.end());
    return options;
  };
  // The twenty-digit count is larger than 2^64 - 1, so it also covers a number that does not fit a
  // 64-bit integer. In the last two cases the count is good and the output path is left off.
  const std::vector<std::vector<std::string>> lines = {
      with({"--threads"}),  // the mode word taken for the count
      with({"--threads", ""}),
      with({"--threads", "x"}),
      with({"--threads", "-1"}),
      with({"--threads", "4097"}),
      with({"--threads", "99999999999999999999"}),
      with({"--trace", t, "--threads", "4097"}),
      with({"--threads", "four", "--trace", t}),
      // A good count, but one argument short.
      {"--threads", "4", "c", "NIE", "12", "0", "0", "10", "0", in},
      {"--trace", t, "--threads", "4", "d", "NIE", "12", "0", "0", "10", "0", in},
  };
  const std::string usage = run_program({"--help"}).out;
  // Without this check, an empty --help text would let the comparisons below pass on empty output.
  ASSERT_NE(usage.find("usage: alzw"), std::string::npos);
  for (const auto& args : lines) {
    std::string shown;
    // The quotes make an empty argument visible in a failure message, as ''.
    for (const auto& a : args) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, usage);
    // Neither file may appear, so a bad command line has to be refused before the output or the
    // trace is opened.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(t));
    fs::remove(out);  // so that one failure does not show in the cases after it
    fs::remove(t);
  }
}

}  // namespace
}  // namespace alzw::test
