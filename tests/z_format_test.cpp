// .Z files: the decoder against what the classic compress writes (where it
// is installed: .ci/run installs ncompress), against streams laid out by
// hand, and through the program's -d, -c, -t and -l.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/helpers.h"
#include "zformat/z_decoder.h"

namespace alzw::test {
namespace {

namespace fs = std::filesystem;

struct ZResult {
  Bytes plain;
  Status status = Status::ok;
  std::uint64_t clears = 0;
};

// Restores `packed` handing the decoder at most `in_piece` input bytes and
// `out_piece` bytes of room a call (0: all of it).
ZResult z_decode(const Bytes& packed, std::size_t in_piece = 0, std::size_t out_piece = 0) {
  ZResult result;
  ZDecoder decoder;
  EXPECT_EQ(decoder.start(), Status::ok);
  std::vector<std::uint8_t> room(out_piece == 0 ? 1 << 16 : out_piece);
  std::size_t taken = 0;
  for (;;) {
    const std::size_t n =
        in_piece == 0 ? packed.size() - taken : std::min(in_piece, packed.size() - taken);
    InBuffer in{packed.data() + taken, n, 0};
    const bool ended = taken + n == packed.size();
    Status status;
    do {
      OutBuffer out{room.data(), room.size(), 0};
      status = decoder.decompress(in, out, ended);
      result.plain.insert(result.plain.end(), room.begin(), room.begin() + out.pos);
    } while (status == Status::needs_output);
    taken += in.pos;
    if (status != Status::needs_input) {
      result.status = status;
      break;
    }
    if (ended) {
      ADD_FAILURE() << "needs_input after the input ended";
      break;
    }
  }
  result.clears = decoder.clears();
  EXPECT_EQ(decoder.plain_out(), result.plain.size());
  return result;
}

// Lays out codes as a .Z writer does: LSB-first, `width` bits each, groups
// of eight codes counted from the header or from the last end_group().
struct ZWriter {
  Bytes bytes;
  std::size_t bits = 0;     // written since the segment began
  std::size_t segment = 3;  // the byte where the segment began
  int width = 9;

  explicit ZWriter(std::uint8_t flags) : bytes{0x1F, 0x9D, flags} {}
  ZWriter& code(std::uint32_t value) {
    for (int i = 0; i < width; ++i, ++bits) {
      const std::size_t at = segment + bits / 8;
      if (at >= bytes.size()) bytes.push_back(0);
      if ((value >> i) & 1) bytes[at] |= static_cast<std::uint8_t>(1u << (bits % 8));
    }
    return *this;
  }
  // `count` literals cycling through the letters, as letters(count) holds them.
  ZWriter& literals(int count) {
    for (int i = 0; i < count; ++i) code('a' + i % 26);
    return *this;
  }
  // Pads to the end of the group and goes on at `next_width`.
  ZWriter& end_group(int next_width) {
    const std::size_t group = 8u * width;
    bits = (bits + group - 1) / group * group;
    bytes.resize(segment + bits / 8, 0);
    segment = bytes.size();
    bits = 0;
    width = next_width;
    return *this;
  }
};

Bytes prefix_of(const Bytes& b, std::size_t n) {
  return Bytes(b.begin(), b.begin() + n);
}

Bytes letters(int count) {
  Bytes plain;
  for (int i = 0; i < count; ++i) plain.push_back(static_cast<std::uint8_t>('a' + i % 26));
  return plain;
}

std::string compress_program() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/compress";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

#define NEED_COMPRESS(path)                                                   \
  const std::string path = compress_program();                                \
  if (path.empty()) {                                                         \
    GTEST_SKIP() << "compress is not installed (.ci/run installs ncompress)"; \
  }

Bytes run_compress(const std::string& program, const std::vector<std::string>& args,
                   const std::string& stdin_path = "/dev/null") {
  const ProgramResult r = run_program(args, stdin_path, program);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  return Bytes(r.out.begin(), r.out.end());
}

TEST(ZFormat, RestoresWhatCompressWritesAtEveryWidth) {
  NEED_COMPRESS(compress);
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ALZW_CORPUS_DIR;
  // Widths 10 to 16 here; 9 has a test of its own.
  for (int bits = 10; bits <= 16; ++bits) {
    std::uint64_t original = 0, restored = 0, clears = 0;
    for (const auto& path : files) {
      const Bytes plain = read_file(path);
      const Bytes packed = run_compress(compress, {"-b" + std::to_string(bits), "-c", path});
      const ZResult r = z_decode(packed);
      EXPECT_EQ(r.status, Status::ok) << path << " -b" << bits;
      EXPECT_TRUE(r.plain == plain) << path << " -b" << bits;
      original += plain.size();
      restored += r.plain == plain ? r.plain.size() : 0;
      clears += r.clears;
    }
    EXPECT_EQ(restored, original) << "-b" << bits;
    // The narrow tables fill and are cleared again: CLEAR is met.
    if (bits <= 12) {
      EXPECT_GT(clears, 0u) << "-b" << bits;
    }
  }
}

TEST(ZFormat, AnySplitOfInputAndRoomGivesTheSameBytes) {
  NEED_COMPRESS(compress);
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ALZW_CORPUS_DIR;
  const Bytes plain = read_file(files.front());
  for (int bits : {10, 16}) {
    const Bytes packed = run_compress(compress, {"-b" + std::to_string(bits), "-c", files.front()});
    for (const auto& [in_piece, out_piece] :
         std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {7, 3}, {4096, 5}, {3, 65536}}) {
      const ZResult r = z_decode(packed, in_piece, out_piece);
      EXPECT_EQ(r.status, Status::ok) << in_piece << "/" << out_piece;
      EXPECT_TRUE(r.plain == plain) << in_piece << "/" << out_piece;
    }
  }
}

// A 9-bit file whose table never fills (249 codes, of the 256 that fill it)
// reads the same whatever the writer.
TEST(ZFormat, NineBitFileOfATableThatNeverFills) {
  NEED_COMPRESS(compress);
  ScratchDir dir;
  const Bytes small(prose(300, 5));
  write_file(dir / "small", small);
  const ZResult r = z_decode(run_compress(compress, {"-b9", "-c", (dir / "small").string()}));
  EXPECT_EQ(r.status, Status::ok);
  EXPECT_TRUE(r.plain == small);
}

// compress 4.2.4 -b9 goes on in 9-bit codes once the table is full (and
// writes a 513th entry), where compress -d reads 10-bit codes: its own -d
// refuses such a file, and so does alzw, exactly where the table fills. In
// block mode with no CLEAR before it, that is after 32 groups of 9 bytes.
TEST(ZFormat, NineBitFileOfAFullTableIsRefused) {
  NEED_COMPRESS(compress);
  ScratchDir dir;
  const Bytes large(prose(200000, 6));
  write_file(dir / "large", large);
  const Bytes packed = run_compress(compress, {"-b9", "-c", (dir / "large").string()});
  const ZResult r = z_decode(packed);
  EXPECT_EQ(r.status, Status::past_full_nine_bit_table);
  const ZResult until_full = z_decode(prefix_of(packed, 3 + 32 * 9));
  EXPECT_EQ(until_full.status, Status::ok);
  EXPECT_FALSE(until_full.plain.empty());
  EXPECT_TRUE(r.plain == until_full.plain);
  EXPECT_TRUE(r.plain == prefix_of(large, r.plain.size()));

  // The program says so, leaves nothing, and keeps the .Z even with --rm.
  fs::remove(dir / "large");
  write_file(dir / "large.Z", packed);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-d", "--rm"}, {"-t"}, {"-l"}, {"-dc"}}) {
    std::vector<std::string> line = args;
    line.push_back((dir / "large.Z").string());
    const ProgramResult run = run_program(line);
    EXPECT_EQ(run.exit_status, 1) << args[0];
    EXPECT_NE(run.err.find("compress itself cannot restore it"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "large")) << args[0];
    EXPECT_TRUE(read_file(dir / "large.Z") == packed) << args[0];
  }
}

// Streams laid out by hand: each code, the group padding after a CLEAR and
// a wider code, the code one past the table, and what is refused.
TEST(ZFormat, CraftedStreams) {
  const auto text = [](const char* s) { return to_bytes(s); };
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    Bytes packed;
    Status status;
    Bytes plain;
  };
  const std::vector<Case> cases = {
      {"header only: an empty file", ZWriter(0x90).bytes, Status::ok, {}},
      {"one literal", ZWriter(0x90).code('A').bytes, Status::ok, text("A")},
      {"the code being defined (block mode: 257)",
       ZWriter(0x90).code('A').code(257).code('A').bytes, Status::ok, text("AAAA")},
      {"the code being defined (no block mode: 256)", ZWriter(0x10).code('A').code(256).bytes,
       Status::ok, text("AAA")},
      {"CLEAR skips to the end of its group",
       ZWriter(0x90).code('A').code('B').code(256).end_group(9).code('B').code('A').code(257).bytes,
       Status::ok, text("ABBABA")},
      {"CLEAR ending the file", ZWriter(0x90).code('A').code(256).end_group(9).bytes, Status::ok,
       text("A")},
      {"CLEAR as the first code",
       ZWriter(0x90).code(256).end_group(9).code('Z').bytes,
       Status::bad_code,
       {}},
      {"no block mode: 256 is a string", ZWriter(0x10).code('x').code('y').code(256).bytes,
       Status::ok, text("xyxy")},
      {"magic 1F 9E", Bytes{0x1F, 0x9E, 0x90, 0x41, 0x00}, Status::not_z, {}},
      {"flag 0x20", Bytes{0x1F, 0x9D, 0xB0, 0x41, 0x00}, Status::bad_flags, {}},
      {"flag 0x40", Bytes{0x1F, 0x9D, 0xD0, 0x41, 0x00}, Status::bad_flags, {}},
      {"max bits 8", Bytes{0x1F, 0x9D, 0x88, 0x41, 0x00}, Status::bad_max_bits, {}},
      {"max bits 17", Bytes{0x1F, 0x9D, 0x91, 0x41, 0x00}, Status::bad_max_bits, {}},
      {"max bits 0", Bytes{0x1F, 0x9D, 0x80}, Status::bad_max_bits, {}},
      {"max bits 31", Bytes{0x1F, 0x9D, 0x9F}, Status::bad_max_bits, {}},
      {"first code 257", ZWriter(0x90).code(257).bytes, Status::bad_code, {}},
      {"first code 256 without block mode", ZWriter(0x10).code(256).bytes, Status::bad_code, {}},
      {"a code two past the table", ZWriter(0x90).code('A').code(258).bytes, Status::bad_code,
       text("A")},
      {"a code past the table after CLEAR",
       ZWriter(0x90).code('A').code('B').code(256).end_group(9).code(257).bytes, Status::bad_code,
       text("AB")},
      // A 9-bit table holds 512 entries; past that, writers part ways.
      {"9 bits: the table fills as the file ends", ZWriter(0x89).literals(256).bytes, Status::ok,
       letters(256)},
      {"9 bits: a code after the table is full", ZWriter(0x89).literals(256).code('q').bytes,
       Status::past_full_nine_bit_table, letters(256)},
      {"9 bits: CLEAR after the table is full", ZWriter(0x89).literals(256).code(256).bytes,
       Status::past_full_nine_bit_table, letters(256)},
      {"9 bits: the table fills again after CLEAR",
       ZWriter(0x89).literals(100).code(256).end_group(9).literals(256).code('q').bytes,
       Status::past_full_nine_bit_table, join(letters(100), letters(256))},
      {"9 bits without block mode: a code after the table is full",
       ZWriter(0x09).literals(257).code('q').bytes, Status::past_full_nine_bit_table, letters(257)},
      {"10 bits: codes go on after the table is full",
       ZWriter(0x8A).literals(256).end_group(10).literals(512).code('q').bytes, Status::ok,
       join(join(letters(256), letters(512)), text("q"))},
      {"cut in the magic", Bytes{0x1F}, Status::cut_short, {}},
      {"cut in the header", Bytes{0x1F, 0x9D}, Status::cut_short, {}},
      {"cut: one byte of a 9-bit code", Bytes{0x1F, 0x9D, 0x90, 0x41}, Status::cut_short, {}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {0, 1}) {
      const ZResult r = z_decode(c.packed, piece, piece);
      EXPECT_EQ(r.status, c.status) << c.what << " in pieces of " << piece;
      EXPECT_TRUE(r.plain == c.plain) << c.what << " in pieces of " << piece;
    }
  }
}

// Once the table outgrows 9 bits, codes are 10 bits wide from the next group
// on: without block mode the 257th code defines entry 511, one code into a
// group; in block mode the 256th, at a group's end.
TEST(ZFormat, CodesWidenFromTheNextGroup) {
  for (const auto& [flags, literals] :
       std::vector<std::pair<std::uint8_t, int>>{{0x10, 257}, {0x90, 256}}) {
    ZWriter w(flags);
    Bytes plain;
    for (int i = 0; i < literals; ++i) {
      const auto byte = static_cast<std::uint8_t>('a' + i % 26);
      w.code(byte);
      plain.push_back(byte);
    }
    w.end_group(10).code(512).code('q');  // 512: the string being defined
    plain.push_back(plain.back());
    plain.push_back(plain.back());
    plain.push_back('q');
    const ZResult r = z_decode(w.bytes);
    EXPECT_EQ(r.status, Status::ok) << literals;
    EXPECT_TRUE(r.plain == plain) << literals;
  }
}

// A .Z file records no length and no check: a cut between codes is a
// shorter file. A cut inside a code is reported, and the program leaves
// nothing under the output name; whatever is restored is a true prefix.
TEST(ZFormat, EveryCutOfASmallFile) {
  NEED_COMPRESS(compress);
  ScratchDir dir;
  const Bytes plain = prose(1200, 9);
  write_file(dir / "p", plain);
  const Bytes packed = run_compress(compress, {"-b12", "-c", (dir / "p").string()});
  std::size_t reported = 0;
  for (std::size_t n = 0; n < packed.size(); ++n) {
    const ZResult r = z_decode(prefix_of(packed, n));
    ASSERT_LE(r.plain.size(), plain.size()) << n;
    EXPECT_TRUE(r.plain == prefix_of(plain, r.plain.size())) << n;
    EXPECT_TRUE(r.status == Status::ok || r.status == Status::cut_short) << n;
    if (r.status == Status::cut_short) ++reported;
  }
  EXPECT_GT(reported, packed.size() / 12);
}

TEST(ZFormat, EveryCutThroughTheProgram) {
  NEED_COMPRESS(compress);
  ScratchDir dir;
  const Bytes plain = prose(240, 10);
  write_file(dir / "p", plain);
  const Bytes packed = run_compress(compress, {"-c", (dir / "p").string()});
  for (std::size_t n = 0; n < packed.size(); ++n) {
    const Bytes cut = prefix_of(packed, n);
    const ZResult r = z_decode(cut);
    write_file(dir / "c.Z", cut);
    const ProgramResult run = run_program({"-d", (dir / "c.Z").string()});
    if (n < 2) {
      EXPECT_EQ(run.exit_status, 1) << n;  // no .Z magic: refused as no frame
    } else if (r.status == Status::cut_short) {
      EXPECT_EQ(run.exit_status, 1) << n;
      EXPECT_NE(run.err.find("cut short"), std::string::npos) << n << run.err;
    } else {
      EXPECT_EQ(run.exit_status, 0) << n << run.err;
    }
    if (run.exit_status != 0) {
      EXPECT_FALSE(fs::exists(dir / "c")) << n;
    } else {
      EXPECT_TRUE(read_file(dir / "c") == r.plain) << n;
      fs::remove(dir / "c");
    }
    // Nothing written aside is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 2) << n;
  }
}

TEST(ZFormat, TheProgramRestoresTestsAndListsThem) {
  ScratchDir dir;
  const Bytes packed = ZWriter(0x90).code('A').code(257).code('A').bytes;  // "AAAA"
  write_file(dir / "f.Z", packed);
  const std::string f = (dir / "f").string();

  ProgramResult r = run_program({"-d", f + ".Z"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(f) == to_bytes("AAAA"));
  EXPECT_TRUE(fs::exists(f + ".Z"));  // kept, as a frame is
  r = run_program({"-d", f + ".Z"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  fs::remove(f);

  // -S names the frame's suffix; .Z is known besides.
  r = run_program({"-d", "-S", ".pk", f + ".Z"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(f) == to_bytes("AAAA"));

  r = run_program({"-dc"}, f + ".Z");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "AAAA");

  r = run_program({"-tv", f + ".Z"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("OK"), std::string::npos) << r.err;

  r = run_program({"-l", f + ".Z"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(".Z 16 bits"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 4 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" " + std::to_string(packed.size()) + " "), std::string::npos) << r.out;

  // The bytes decide, not the name: a frame named .Z, a .Z file named .alzw.
  write_file(dir / "g.alzw", packed);
  r = run_program({"-d", (dir / "g.alzw").string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "g") == to_bytes("AAAA"));
  write_file(dir / "h", to_bytes("frame inside"));
  const ProgramResult frame = run_program({"-c", (dir / "h").string()});
  ASSERT_EQ(frame.exit_status, 0);
  write_file(dir / "k.Z", Bytes(frame.out.begin(), frame.out.end()));
  r = run_program({"-d", (dir / "k.Z").string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "k") == to_bytes("frame inside"));
}

TEST(ZFormat, DamagedFilesLeaveNothingAndSayWhy) {
  ScratchDir dir;
  struct Case {
    Bytes packed;
    const char* message;
  };
  const std::vector<Case> cases = {
      {ZWriter(0x90).code('A').code(300).bytes, "damaged .Z data: a code beyond the string table"},
      {Bytes{0x1F, 0x9D, 0xF0, 0x41, 0x00}, "unknown flags in the .Z header"},
      {Bytes{0x1F, 0x9D, 0x92, 0x41, 0x00}, "largest code width is not 9 to 16 bits"},
      {Bytes{0x1F, 0x9D, 0x90, 0x41}, "the .Z data is cut short"},
      {ZWriter(0x89).literals(256).code('q').bytes, "compress itself cannot restore it"},
      // gzip's magic is no .Z: refused as before, as no frame.
      {Bytes{0x1F, 0x8B, 0x08, 0x00}, "not in the .alzw frame format"},
  };
  for (const Case& c : cases) {
    write_file(dir / "x.Z", c.packed);
    // --rm keeps the input of a run that fails.
    for (const std::vector<std::string>& mode :
         std::vector<std::vector<std::string>>{{"-d"}, {"-d", "--rm"}, {"-t"}, {"-l"}}) {
      std::vector<std::string> args = mode;
      args.push_back((dir / "x.Z").string());
      const ProgramResult r = run_program(args);
      EXPECT_EQ(r.exit_status, 1) << c.message << " " << mode.back();
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir / "x")) << c.message;
    }
    EXPECT_TRUE(read_file(dir / "x.Z") == c.packed) << c.message;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);
  }
}

}  // namespace
}  // namespace alzw::test
