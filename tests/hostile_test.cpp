// Hostile packed files, settings and paths. Whatever the bytes, a run ends
// with the exact file (status 0), or with a "Fatal error" message and status
// 1 after keeping what it had restored; it never crashes or hangs. The bulk
// cases (every cut length, every bit flip, many random files) run in memory;
// the table at the end runs representative ones through the real program.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/decoder_steps.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

const std::string kCutShort = "Fatal error: packed file ends before its end code.\n";

std::string expansion(unsigned code) {
  return std::to_string(code) + " Fatal error during code expansion.\n";
}

// The messages a row accepts. In a pattern, {N} stands for a decimal number
// and {in} for the run's input path; all else is literal.
using Messages = std::vector<std::string>;

const Messages kAnyExpansion = {"{N} Fatal error during code expansion.\n"};
const Messages kDecodingFailed = {kCutShort, kAnyExpansion[0]};

bool matches(const std::string& text, const std::string& pattern) {
  std::size_t t = 0;
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern.compare(p, 3, "{N}") == 0) {
      const std::size_t start = t;
      while (t < text.size() && text[t] >= '0' && text[t] <= '9') ++t;
      if (t == start) return false;
      p += 3;
    } else if (t < text.size() && text[t] == pattern[p]) {
      ++t;
      ++p;
    } else {
      return false;
    }
  }
  return t == text.size();
}

bool matches_any(const std::string& text, const Messages& patterns, const std::string& input = "") {
  for (std::string p : patterns) {
    for (std::size_t at; (at = p.find("{in}")) != std::string::npos;) p.replace(at, 4, input);
    if (matches(text, p)) return true;
  }
  return false;
}

bool starts_with(const Bytes& data, const Bytes& prefix, std::size_t n) {
  return data.size() >= n && std::equal(prefix.begin(), prefix.begin() + n, data.begin());
}

// --- Packed files made by hand -------------------------------------------

// Packs codes most significant bit first, as the encoder does.
struct BitWriter {
  Bytes bytes;
  std::uint64_t bits = 0;
  void put(unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1u) bytes.back() |= static_cast<std::uint8_t>(0x80u >> (bits % 8));
      ++bits;
    }
  }
};

// 9-bit codes followed by the end code and its padding.
Bytes nine_bit_file(const std::vector<unsigned>& codes) {
  BitWriter w;
  for (unsigned c : codes) w.put(c, 9);
  w.put(511, 9);
  w.put(0, 10);
  return w.bytes;
}

void flip_bit(Bytes& data, std::uint64_t bit) {
  data[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
}

void overwrite_bits(Bytes& data, std::uint64_t bit, int width, unsigned value) {
  for (int i = 0; i < width; ++i) {
    const std::uint64_t b = bit + i;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (b % 8));
    if ((value >> (width - 1 - i)) & 1u) {
      data[b / 8] |= mask;
    } else {
      data[b / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

// --- Valid files to damage -----------------------------------------------

// A valid packed file with the encoder's log. Made with check_interval 1, so
// the log has one record per code and tells where every code ends.
struct Sample {
  std::string name;
  Settings settings;
  std::vector<std::string> args;  // the settings on the command line
  Bytes plain;
  EncodeResult packed;

  // Bits up to the end of the end code; the padding follows.
  std::uint64_t end_bits() const { return packed.packed_bits; }

  // The plain bytes that the codes ending at or before `bit` stand for: any
  // damage from `bit` on leaves them restored. After a code the encoder has
  // read one byte ahead, hence the - 1.
  std::size_t intact_bytes(std::uint64_t bit) const {
    std::size_t n = 0;
    for (const auto& r : packed.checks) {
      if (r.packed_bits <= bit) n = std::max<std::size_t>(n, r.plain_bits / 8 - 1);
    }
    return std::min(n, plain.size());
  }
};

Bytes text_like(std::size_t n, std::uint32_t seed) {
  static const char* const words[] = {"the ",  "table ", "code ", "width ", "prune ",
                                      "of ",   "and ",   "bits ", "to ",    "string ",
                                      "file ", "a ",     "is ",   "end\n",  "packed "};
  const Bytes noise = random_bytes(n, seed);
  Bytes out;
  for (std::size_t i = 0; out.size() < n; ++i) {
    const std::string w = words[noise[i % n] % 15];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

Sample make_sample(std::string name, const Settings& s, Bytes plain) {
  Sample sample{std::move(name), s, {}, std::move(plain), {}};
  sample.args = {s.adaptive ? "TAK" : "NIE",       std::to_string(s.max_width),
                 std::to_string(s.keep_threshold), std::to_string(s.keep_width),
                 std::to_string(s.check_interval), std::to_string(s.trigger_level)};
  sample.packed = encode_bytes(sample.plain, s);
  return sample;
}

// Text without pruning, and text broken up by noise, which makes the ratio
// worsen and the table prune (every check works, and any worsening of half a
// point triggers).
const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    Bytes mixed;
    for (std::uint32_t i = 0; i < 4; ++i) {
      const Bytes text = text_like(150, i);
      const Bytes noise = random_bytes(60, 100 + i);
      mixed.insert(mixed.end(), text.begin(), text.end());
      mixed.insert(mixed.end(), noise.begin(), noise.end());
    }
    return std::vector<Sample>{
        make_sample("text", Settings{false, 12, 0, 0, 1, 0}, text_like(800, 1)),
        make_sample("pruned", Settings{true, 9, 0, 0, 1, -5}, mixed),
    };
  }();
  return all;
}

TEST(HostileSamples, PruneAndRestore) {
  for (const auto& s : samples()) {
    SCOPED_TRACE(s.name);
    const DecodeResult r = decode_bytes(s.packed.packed, s.settings);
    EXPECT_EQ(r.status, Status::end_of_stream);
    EXPECT_EQ(r.plain, s.plain);
  }
  const auto& log = samples()[1].packed.checks;
  EXPECT_GE(std::count_if(log.begin(), log.end(), [](const CheckRecord& r) { return r.kept > 0; }),
            2);
}

// decode_bytes without the check log: the bulk cases below decode thousands
// of files.
DecodeResult quick_decode(const Bytes& packed, const Settings& s) {
  return decode_bytes(packed, s, false);
}

// --- What any damaged file must give -------------------------------------

// Status 0 with some file (the damage may just give other bytes), or status
// 1 with one decoding message; either way the bytes of the codes before the
// damage are restored.
void expect_damage_handled(const DecodeResult& r, const Sample& s, std::size_t intact) {
  const Verdict v = verdict(r);
  if (v.exit_status == 0) {
    EXPECT_EQ(v.message, "");
  } else {
    EXPECT_TRUE(matches_any(v.message, kDecodingFailed)) << v.message;
  }
  EXPECT_TRUE(starts_with(r.plain, s.plain, intact)) << "intact bytes " << intact;
}

TEST(HostileInMemory, EveryCutLength) {
  for (const auto& s : samples()) {
    SCOPED_TRACE(s.name);
    const Bytes& full = s.packed.packed;
    for (std::size_t len = 0; len < full.size(); ++len) {
      SCOPED_TRACE("cut to " + std::to_string(len));
      const Bytes cut(full.begin(), full.begin() + len);
      const DecodeResult r = quick_decode(cut, s.settings);
      const std::size_t intact = s.intact_bytes(8 * len);
      if (8 * len >= s.end_bits()) {
        // Only padding is lost: the end code is whole.
        EXPECT_EQ(r.status, Status::end_of_stream);
        EXPECT_EQ(r.plain, s.plain);
      } else if (intact == s.plain.size()) {
        // Part of the end code is lost; the ones read past the end complete
        // it, so every byte is back, but the file is reported cut short.
        EXPECT_EQ(r.status, Status::cut_short);
        EXPECT_EQ(r.plain, s.plain);
      } else {
        // No code that runs past the cut is expanded: what comes back is a
        // true prefix of the original, with every code before the cut.
        EXPECT_EQ(r.status, Status::cut_short);
        EXPECT_GE(r.plain.size(), intact);
        EXPECT_TRUE(starts_with(s.plain, r.plain, r.plain.size()));
      }
    }
  }
}

TEST(HostileInMemory, EveryBitFlip) {
  for (const auto& s : samples()) {
    SCOPED_TRACE(s.name);
    for (std::uint64_t bit = 0; bit < 8 * s.packed.packed.size(); ++bit) {
      SCOPED_TRACE("bit " + std::to_string(bit));
      Bytes damaged = s.packed.packed;
      flip_bit(damaged, bit);
      const DecodeResult r = quick_decode(damaged, s.settings);
      if (bit >= s.end_bits()) {
        EXPECT_EQ(r.status, Status::end_of_stream);  // a padding bit
        EXPECT_EQ(r.plain, s.plain);
      } else {
        expect_damage_handled(r, s, s.intact_bytes(bit));
      }
    }
  }
}

TEST(HostileInMemory, RandomBytesAtEveryWidth) {
  for (int width = 9; width <= 16; ++width) {
    for (int adaptive = 0; adaptive <= 1; ++adaptive) {
      for (std::uint32_t seed = 0; seed < 40; ++seed) {
        const Bytes noise = random_bytes(200 + 40 * seed, seed * 16 + width);
        // Settings that prune as often as they can, to reach the carry too.
        const Settings s{adaptive == 1, width, 0, 0, 1, 1};
        const Verdict v = verdict(quick_decode(noise, s));
        if (v.exit_status == 0) {
          EXPECT_EQ(v.message, "");
        } else {
          EXPECT_TRUE(matches_any(v.message, kDecodingFailed)) << v.message;
        }
      }
    }
  }
}

TEST(HostileInMemory, GarbageAfterThePaddingIsIgnored) {
  for (const auto& s : samples()) {
    for (std::uint32_t seed = 0; seed < 8; ++seed) {
      Bytes packed = s.packed.packed;
      const Bytes garbage = random_bytes(1 + 37 * seed, seed);
      packed.insert(packed.end(), garbage.begin(), garbage.end());
      const DecodeResult r = quick_decode(packed, s.settings);
      EXPECT_EQ(r.status, Status::end_of_stream);
      EXPECT_EQ(r.plain, s.plain);
    }
  }
}

// Every sample decoded with settings it was not made with: the exact file,
// other bytes or a decoding message, and what came before the difference
// took effect is restored.
TEST(HostileInMemory, OtherSettings) {
  const std::vector<Settings> others = {
      {0, 9, 0, 0, 1, 0},
      {1, 9, 0, 0, 1, 1},
      {1, 9, 0, 8, 2, 0},
      {1, 9, 4, 0, 1, 5},
      {1, 12, 0, 0, 1, 1},
      {0, 16, 0, 0, 1, 0},
      {1, 16, 0, 40, -1, 3},
      {1, 10, 0, 0, 3, -5},
      {1, 11, 0xFFFFFFFFu, 0, 1, 1},
      {1, 13, 0, 3, INT32_MIN, 100},
  };
  for (const auto& s : samples()) {
    for (const auto& o : others) {
      SCOPED_TRACE(s.name + " read with width " + std::to_string(o.max_width));
      expect_damage_handled(quick_decode(s.packed.packed, o), s, 0);
    }
  }
}

// Codes no encoder writes, placed by hand: each stops the decoding with its
// own number, after the bytes already written.
TEST(HostileInMemory, CodesNoEncoderWrites) {
  struct Case {
    const char* what;
    std::vector<unsigned> codes;
    std::string plain;
    unsigned refused;
  };
  const Case cases[] = {
      {"a first code above 255", {300, 97}, "", 300},
      // The pending code here is 256; 257 would define an entry that is its
      // own prefix once the table reaches it.
      {"a code above the pending one", {97, 257, 98}, "a", 257},
      {"two above the pending one", {97, 98, 258}, "ab", 258},
      {"far beyond the defined codes", {97, 98, 99, 300}, "abc", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodeResult r = quick_decode(nine_bit_file(c.codes), Settings{true, 9, 0, 0, 2, 1});
    EXPECT_EQ(r.status, Status::bad_code);
    EXPECT_EQ(verdict(r).message, expansion(c.refused));
    EXPECT_EQ(r.plain, to_bytes(c.plain));
  }
}

// A run of one byte makes every code the pending one. When the decoder's
// next number is 511, the all-ones value its next assignment skips, the
// pending code is 512: 511 and 513 there are damage.
TEST(HostileInMemory, PendingCodeAfterTheSkippedValue) {
  const Settings s{false, 12, 0, 0, 1, 0};
  const Bytes plain = repeated(40000, 'a');
  const EncodeResult packed = encode_bytes(plain, s);
  // The first 10-bit code is 510; the one after it is 512.
  const auto& log = packed.checks;
  const auto wide =
      std::find_if(log.begin(), log.end(), [](const CheckRecord& r) { return r.width == 10; });
  ASSERT_NE(wide, log.end());
  const std::size_t before = wide->plain_bits / 8 - 1;
  unsigned next = 0;
  for (int i = 0; i < 10; ++i) {
    const std::uint64_t b = wide->packed_bits + i;
    next = next << 1 | ((packed.packed[b / 8] >> (7 - b % 8)) & 1u);
  }
  ASSERT_EQ(next, 512u);
  EXPECT_EQ(quick_decode(packed.packed, s).plain, plain);
  for (unsigned code : {511u, 513u}) {
    Bytes damaged = packed.packed;
    overwrite_bits(damaged, wide->packed_bits, 10, code);
    const DecodeResult r = quick_decode(damaged, s);
    EXPECT_EQ(r.status, Status::bad_code);
    EXPECT_EQ(verdict(r).message, expansion(code));
    EXPECT_EQ(r.plain, Bytes(plain.begin(), plain.begin() + before));
  }
}

// Right after a prune the encoder adds no entry before its next code, so the
// first new number is not in the table yet.
TEST(HostileInMemory, CodeNotInTheTableRightAfterAPrune) {
  const Sample& s = samples()[1];
  int tried = 0;
  for (std::size_t i = 1; i + 2 < s.packed.checks.size(); ++i) {
    const CheckRecord& prune = s.packed.checks[i];
    if (prune.kept <= 0) continue;
    Bytes damaged = s.packed.packed;
    overwrite_bits(damaged, prune.packed_bits, prune.width, prune.next_free);
    const DecodeResult r = quick_decode(damaged, s.settings);
    EXPECT_EQ(r.status, Status::bad_code);
    EXPECT_EQ(verdict(r).message, expansion(prune.next_free));
    EXPECT_EQ(r.plain, Bytes(s.plain.begin(), s.plain.begin() + s.intact_bytes(prune.packed_bits)));
    ++tried;
  }
  EXPECT_GE(tried, 2);
}

// The guards of the expansion step itself, which no file can reach while
// every entry's prefix is a lower code: a table poked into a loop, an entry
// whose prefix is not defined, and a chain shorter than its recorded length.
TEST(HostileInMemory, ExpansionGuards) {
  struct Case {
    const char* what;
    std::int32_t prefix_of_256;
    std::uint32_t length_of_256;
  };
  const Case cases[] = {{"an entry that is its own prefix", 256, 2},
                        {"a prefix that is not defined", 300, 2},
                        {"a chain shorter than its length", 'a', 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int32_t> prefixes(512, -1);
    std::vector<std::uint8_t> bytes(512, 0);
    std::vector<StringSpot> spots(512, StringSpot{0, 1});
    prefixes[256] = c.prefix_of_256;
    bytes[256] = 'x';
    spots[256] = {0, c.length_of_256};  // not in the window: spelled from the table
    HistoryWindow window;
    ASSERT_TRUE(window.setup(9));
    const Entries e{prefixes.data(), bytes.data(), spots.data(), 510, 9};
    std::uint8_t out[64] = {};
    // Which code of the broken chain is named depends on where the guard
    // catches it; 0 would mean the string was written.
    EXPECT_NE(expand(e, window.bytes.data(), window.origin, out, 256, c.length_of_256), 0u);
  }
}

// --- The same cases through the real program -----------------------------

struct Row {
  std::string name;
  // Writes the row's files into the folder and returns the arguments.
  std::function<std::vector<std::string>(const ScratchDir&)> prepare;
  int exit_status;
  Messages message;                              // what standard output may be, as a whole
  std::function<void(const ScratchDir&)> files;  // what must be true of them
};

const Sample& text() {
  return samples()[0];
}
const Sample& pruned() {
  return samples()[1];
}

std::vector<std::string> decompress(const Sample& s, const ScratchDir& dir, const Bytes& packed) {
  write_file(dir / "packed", packed);
  std::vector<std::string> args{"d"};
  args.insert(args.end(), s.args.begin(), s.args.end());
  args.push_back((dir / "packed").string());
  args.push_back((dir / "out").string());
  return args;
}

std::vector<std::string> with(const std::string& mode, const std::string& input,
                              const std::string& output) {
  return {mode, "NIE", "12", "0", "0", "10", "0", input, output};
}

Bytes cut(const Sample& s, std::size_t len) {
  return Bytes(s.packed.packed.begin(), s.packed.packed.begin() + len);
}

Bytes flipped(const Sample& s, std::uint64_t bit) {
  Bytes b = s.packed.packed;
  flip_bit(b, bit);
  return b;
}

// The output holds the whole input again.
std::function<void(const ScratchDir&)> restored(const Sample& s) {
  return [&s](const ScratchDir& dir) { EXPECT_EQ(read_file(dir / "out"), s.plain); };
}

// The output keeps the bytes of the codes before `bit`, whatever follows.
std::function<void(const ScratchDir&)> keeps_before(const Sample& s, std::uint64_t bit) {
  return [&s, bit](const ScratchDir& dir) {
    ASSERT_TRUE(std::filesystem::exists(dir / "out"));
    EXPECT_TRUE(starts_with(read_file(dir / "out"), s.plain, s.intact_bytes(bit)));
  };
}

// The output holds exactly what the decoder wrote before it stopped.
std::function<void(const ScratchDir&)> same_as_library(Bytes packed, Settings settings) {
  return [packed, settings](const ScratchDir& dir) {
    EXPECT_EQ(read_file(dir / "out"), decode_bytes(packed, settings).plain);
  };
}

std::function<void(const ScratchDir&)> no_file(const std::string& name) {
  return [name](const ScratchDir& dir) { EXPECT_FALSE(std::filesystem::exists(dir / name)); };
}

void dev_full_untouched(const ScratchDir&) {
  struct stat st {};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The largest cut that loses part of the end code but no data code.
std::size_t cut_in_end_code(const Sample& s) {
  return (s.end_bits() - 1) / 8;
}

// The shortest text whose padding, after the byte that holds the end of the
// end code, fills at least one more whole byte.
const Sample& padding_sample() {
  static const Sample sample = [] {
    for (std::size_t n = 1;; ++n) {
      Sample s = make_sample("padded", Settings{false, 12, 0, 0, 1, 0}, text_like(n, 2));
      if ((s.end_bits() + 7) / 8 < s.packed.packed.size()) return s;
    }
  }();
  return sample;
}

Bytes random_file(int width) {
  return random_bytes(3000, 1000 + width);
}

std::vector<Row> rows() {
  std::vector<Row> rows = {
      {"an empty packed file",
       [](const ScratchDir& d) { return decompress(text(), d, {}); },
       1,
       {kCutShort},
       [](const ScratchDir& d) { EXPECT_TRUE(read_file(d / "out").empty()); }},
      {"cut to one byte", [](const ScratchDir& d) { return decompress(text(), d, cut(text(), 1)); },
       1, kDecodingFailed, keeps_before(text(), 8)},
      {"cut in the middle",
       [](const ScratchDir& d) {
         return decompress(pruned(), d, cut(pruned(), pruned().packed.packed.size() / 2));
       },
       1, kDecodingFailed, keeps_before(pruned(), 8 * (pruned().packed.packed.size() / 2))},
      {"cut inside the end code",
       [](const ScratchDir& d) {
         return decompress(pruned(), d, cut(pruned(), cut_in_end_code(pruned())));
       },
       1,
       {kCutShort},
       restored(pruned())},
      {"cut inside the padding only",
       [](const ScratchDir& d) {
         const Sample& s = padding_sample();
         return decompress(s, d, cut(s, (s.end_bits() + 7) / 8));
       },
       0,
       {""},
       restored(padding_sample())},
      {"the first bit flipped (first code above 255)",
       [](const ScratchDir& d) { return decompress(text(), d, flipped(text(), 0)); },
       1,
       {expansion(256 + text().plain[0])},
       [](const ScratchDir& d) { EXPECT_TRUE(read_file(d / "out").empty()); }},
      {"a bit flipped in the middle",
       [](const ScratchDir& d) {
         return decompress(pruned(), d, flipped(pruned(), pruned().end_bits() / 2));
       },
       1, kDecodingFailed, keeps_before(pruned(), pruned().end_bits() / 2)},
      {"a padding bit flipped",
       [](const ScratchDir& d) {
         return decompress(text(), d, flipped(text(), text().end_bits()));
       },
       0,
       {""},
       restored(text())},
      {"garbage after the padding: restored, kept and reported",
       [](const ScratchDir& d) {
         Bytes b = pruned().packed.packed;
         const Bytes garbage = random_bytes(500, 9);
         b.insert(b.end(), garbage.begin(), garbage.end());
         return decompress(pruned(), d, b);
       },
       2,
       {"Warning: ignored 500 bytes after the end of the packed data.\n"},
       restored(pruned())},
      {"a first code above 255 written by hand",
       [](const ScratchDir& d) {
         return decompress(pruned(), d, nine_bit_file({300, 97}));
       },
       1,
       {expansion(300)},
       [](const ScratchDir& d) { EXPECT_TRUE(read_file(d / "out").empty()); }},
      {"a code above the pending one written by hand",
       [](const ScratchDir& d) {
         return decompress(pruned(), d, nine_bit_file({97, 98, 258}));
       },
       1,
       {expansion(258)},
       [](const ScratchDir& d) { EXPECT_EQ(read_file(d / "out"), to_bytes("ab")); }},
      {"other settings that never take effect (adaptive, width 16)",
       [](const ScratchDir& d) {
         auto args = decompress(
             text(), d,
             encode_bytes(to_bytes("TOBEORNOTTOBEORTOBEORNOT"), Settings{true, 12, 0, 0, 10, 0})
                 .packed);
         args[1] = "NIE";
         args[2] = "16";
         return args;
       },
       0,
       {""},
       [](const ScratchDir& d) {
         EXPECT_EQ(read_file(d / "out"), to_bytes("TOBEORNOTTOBEORTOBEORNOT"));
       }},
      // Nothing in the file tells the settings, so the run cannot see the
      // difference: the bytes after the first prune are wrong.
      {"other settings after a prune (adaptive off)",
       [](const ScratchDir& d) {
         auto args = decompress(pruned(), d, pruned().packed.packed);
         args[1] = "NIE";
         return args;
       },
       0,
       {""},
       [](const ScratchDir& d) {
         const auto& log = pruned().packed.checks;
         const auto first =
             std::find_if(log.begin(), log.end(), [](const CheckRecord& r) { return r.kept > 0; });
         ASSERT_NE(first, log.end());
         const Bytes out = read_file(d / "out");
         EXPECT_TRUE(starts_with(out, pruned().plain, pruned().intact_bytes(first->packed_bits)));
         EXPECT_NE(out, pruned().plain);
       }},
      {"a directory as the packed file",
       [](const ScratchDir& d) { return with("d", d.path.string(), (d / "out").string()); },
       1,
       {"Fatal error reading input file.\n"},
       no_file("out")},
      {"a directory as the input",
       [](const ScratchDir& d) { return with("c", d.path.string(), (d / "out").string()); },
       1,
       {"{in} Fatal error reading input file.\n"},
       no_file("out")},
      {"an output in a folder that does not exist (compress)",
       [](const ScratchDir& d) {
         write_file(d / "in", text().plain);
         return with("c", (d / "in").string(), (d / "missing" / "out").string());
       },
       1,
       {"{in} Fatal error opening files.\n"},
       no_file("missing")},
      {"an output in a folder that does not exist (decompress)",
       [](const ScratchDir& d) {
         write_file(d / "in", text().packed.packed);
         return with("d", (d / "in").string(), (d / "missing" / "out").string());
       },
       1,
       {"Fatal error opening files.\n"},
       no_file("missing")},
      {"/dev/full as the packed file's place",
       [](const ScratchDir& d) {
         write_file(d / "in", text().plain);
         return with("c", (d / "in").string(), "/dev/full");
       },
       1,
       {"{in} \t\t[ 12 0 0 10 0 ] \t\t\tFatal error writing output file.\n"},
       dev_full_untouched},
      {"/dev/full as the restored file's place",
       [](const ScratchDir& d) {
         write_file(d / "in", text().packed.packed);
         return with("d", (d / "in").string(), "/dev/full");
       },
       1,
       {"Fatal error writing output file.\n"},
       dev_full_untouched},
  };
  for (int width = 9; width <= 16; ++width) {
    const Settings s{true, width, 0, 0, 10, 0};
    rows.push_back({"random bytes at max_width " + std::to_string(width),
                    [width](const ScratchDir& d) {
                      write_file(d / "packed", random_file(width));
                      return std::vector<std::string>{"d",
                                                      "TAK",
                                                      std::to_string(width),
                                                      "0",
                                                      "0",
                                                      "10",
                                                      "0",
                                                      (d / "packed").string(),
                                                      (d / "out").string()};
                    },
                    1, kAnyExpansion, same_as_library(random_file(width), s)});
  }
  return rows;
}

TEST(HostileProgram, Table) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    std::vector<std::string> args = row.prepare(dir);
    const std::string row_input = args.size() > 7 ? args[7] : "";
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_status, row.exit_status);
    EXPECT_TRUE(matches_any(r.out, row.message, row_input)) << r.out;
    EXPECT_EQ(r.err, "");
    const std::filesystem::path out = dir / "out";
    if (r.exit_status == 1 && args.back() == out.string() && args[0] == "d" &&
        std::filesystem::is_regular_file(row_input)) {
      // A failed run leaves no output file; the bytes it restored are had
      // by decoding to standard output instead.
      EXPECT_FALSE(std::filesystem::exists(out));
      args.back() = "-";
      const ProgramResult salvaged = run_program(args);
      EXPECT_EQ(salvaged.exit_status, row.exit_status);
      EXPECT_TRUE(matches_any(salvaged.err, row.message, row_input)) << salvaged.err;
      write_file(out, to_bytes(salvaged.out));
    }
    row.files(dir);
  }
}

}  // namespace
}  // namespace alzw::test
