// Adaptive mode: the progress check's decisions, the prune's scan and
// renumbering, and both sides pruning in step over whole files.

#include <gtest/gtest.h>

#include <iostream>

#include "codec/progress_check.h"
#include "tests/helpers.h"
#include "tests/table_fixture.h"

namespace alzw::test {
namespace {

// --- The progress check, driven by hand-set counters -----------------------

struct CheckBench {
  TableFixture t;
  ProgressCheck check;
  CheckLog log;
  CheckObserver observer{
      [](void* c, const CheckRecord& r) { static_cast<CheckLog*>(c)->push_back(r); }, &log};

  CheckBench(int adaptive, std::int32_t interval, std::int32_t trigger)
      : t(Settings{adaptive == 1, 9, 0, 0, interval, trigger}) {}

  // One call with the counters at plain/packed; an empty table that is marked
  // full, so an attempted prune keeps nothing and shows as kept == 0.
  bool call(std::uint64_t plain, std::uint64_t packed, int full = 1) {
    t.state().table_full = full == 1;
    return check.call(BitCounts{plain, packed}, t.table, t.decoder_target(), observer);
  }
};

TEST(ProgressCheck, FirstWorkingCallSeesRatioZeroAndChangeHundred) {
  CheckBench b(1, 10, 0);
  b.call(8, 0, 0);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].ratio, 0.0f);
  EXPECT_EQ(b.log[0].change, 100.0f);
  EXPECT_EQ(b.log[0].kept, -1);
}

TEST(ProgressCheck, IntervalChoosesTheWorkingCalls) {
  const std::pair<std::int32_t, std::vector<std::int64_t>> cases[] = {
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      {10, {1, 11, 21}},
      {-10, {1, 11, 21}},  // a negative interval acts as its magnitude
      {7, {1, 8, 15, 22}},
  };
  for (const auto& [interval, working] : cases) {
    CheckBench b(1, interval, 0);
    for (int i = 0; i < 22; ++i) b.call(8 + 8 * i, 9 * i, 0);
    std::vector<std::int64_t> seen;
    for (const auto& r : b.log) seen.push_back(r.check_number);
    EXPECT_EQ(seen, working) << interval;
  }
}

TEST(ProgressCheck, TriggerLevels) {
  // Ratios 0, 50, 50.25, 50.5, 50.75, 51: after the first rise every step
  // worsens by a quarter point. The score is ten times the worsening run
  // without its latest step, and is kept until a prune attempt clears it.
  const std::uint64_t plain = 400;
  const std::uint64_t packed[] = {0, 200, 201, 202, 203, 204};
  struct Case {
    std::int32_t trigger;
    std::vector<int> attempts;  // calls (0-based) at which a prune is tried
  };
  const Case cases[] = {
      // Two worsening checks in a row: score -500 at call 2 (ten times -50);
      // the worsening goes on after the clear, so every later call tries too.
      {0, {2, 3, 4, 5}},
      // After the clear at call 2, -2.5 and -5 are not below -5; -7.5 is.
      {-5, {2, 5}},
      // At or above 1 the score (never positive) is always below the level.
      {1, {0, 1, 2, 3, 4, 5}},
      {-1000, {}},
  };
  for (const auto& c : cases) {
    CheckBench b(1, 1, c.trigger);
    std::vector<int> attempts;
    for (int i = 0; i < 6; ++i) {
      b.call(plain, packed[i]);
      if (b.log.back().kept >= 0) attempts.push_back(i);
    }
    EXPECT_EQ(attempts, c.attempts) << c.trigger;
  }
}

TEST(ProgressCheck, WaitsForHalfAPointWithTriggerMinusFive) {
  // Ratios 50, 50.25, ..., 51.25 with no first jump: the score goes 0, 0,
  // -2.5, -5, -7.5; the prune comes when it is below -5 and clears it, and
  // the next worsening step starts a new run.
  CheckBench b(1, 1, -5);
  b.check.ratio = 50.0f;
  std::vector<float> scores;
  std::vector<int> attempts;
  for (int i = 0; i < 6; ++i) {
    b.call(400, 200 + static_cast<std::uint64_t>(i));
    scores.push_back(b.log.back().score);
    if (b.log.back().kept >= 0) attempts.push_back(i);
  }
  EXPECT_EQ(scores, (std::vector<float>{0.0f, 0.0f, -2.5f, -5.0f, -7.5f, -2.5f}));
  EXPECT_EQ(attempts, (std::vector<int>{4}));
}

TEST(ProgressCheck, NoPruneWithoutAdaptiveModeOrAFullTable) {
  for (int adaptive : {0, 1}) {
    CheckBench b(adaptive, 1, 1);
    b.call(8, 0, adaptive == 1 ? 0 : 1);
    b.call(400, 200, adaptive == 1 ? 0 : 1);
    for (const auto& r : b.log) EXPECT_EQ(r.kept, -1);
    EXPECT_EQ(b.t.table.prune_attempts, 0u);
  }
}

TEST(ProgressCheck, LowScoreFromEarlierWorseningTriggersOnceTheTableFills) {
  CheckBench b(1, 1, 0);
  b.call(400, 0, 0);
  b.call(400, 200, 0);
  b.call(400, 240, 0);  // score -500, table not full: no attempt
  b.call(400, 100, 0);  // improves: the score stays
  EXPECT_EQ(b.t.table.prune_attempts, 0u);
  EXPECT_LT(b.log.back().score, 0.0f);
  b.call(400, 90, 1);  // still improving, but now full
  EXPECT_EQ(b.t.table.prune_attempts, 1u);
  EXPECT_EQ(b.check.score, 0.0f);  // cleared by the attempt though nothing was kept
  EXPECT_EQ(b.check.run_total, 0.0f);
}

TEST(ProgressCheck, HugeCountersKeepMeaningfulFigures) {
  CheckBench b(0, 1, 0);
  b.call(std::uint64_t{1} << 40, std::uint64_t{1} << 39);
  EXPECT_EQ(b.log.back().ratio, 50.0f);
}

// --- The prune, on tables built by hand --------------------------------------

// A decoder-side table (indexed by code) holding the given entries.
struct Entry {
  std::uint32_t code;
  std::int32_t prefix;
  char byte;
  std::uint32_t uses;
};

TableFixture decoder_table(int max_width, std::uint32_t threshold, std::int32_t keep_width,
                           const std::vector<Entry>& entries) {
  TableFixture f(Settings{true, max_width, threshold, keep_width, 1, 1});
  StringTable& t = f.table;
  for (const Entry& e : entries) {
    t.entry_prefix[e.code] = e.prefix;
    t.entry_byte[e.code] = static_cast<std::uint8_t>(e.byte);
    t.use_count[e.code] = e.uses;
    t.state.next_free = std::max(t.state.next_free, e.code + 1);
  }
  t.state.table_full = true;
  return f;
}

// The same entries in an encoder-side table: indexed by code as well, and
// found through the hash.
TableFixture encoder_table(int max_width, std::uint32_t threshold, std::int32_t keep_width,
                           const std::vector<Entry>& entries) {
  TableFixture f = decoder_table(max_width, threshold, keep_width, entries);
  f.hash.rebuild(f.table);
  return f;
}

// The string of a code in a decoder-side table.
std::string spelled(const TableFixture& f, std::uint32_t code) {
  const StringTable& t = f.table;
  std::string s;
  while (code > 255) {
    s.insert(s.begin(), static_cast<char>(t.entry_byte[code]));
    code = static_cast<std::uint32_t>(t.entry_prefix[code]);
  }
  s.insert(s.begin(), static_cast<char>(code));
  return s;
}

// The string of a code in an encoder-side table, checked against its hash:
// every entry on the way must be found there under its own code.
std::string spelled_encoder(const TableFixture& f, std::uint32_t code) {
  const StringTable& t = f.table;
  std::string s;
  while (code > 255) {
    const auto prefix = static_cast<std::uint32_t>(t.entry_prefix[code]);
    const std::uint8_t byte = t.entry_byte[code];
    if (f.find_code(prefix, byte) != static_cast<std::int32_t>(code)) return "(not in the hash)";
    s.insert(s.begin(), static_cast<char>(byte));
    code = prefix;
  }
  s.insert(s.begin(), static_cast<char>(code));
  return s;
}

// Old 270 = "ab", 280 = "abc", 300 = "abcd": a chain; 290 = "x" + "y".
const std::vector<Entry> kChain = {
    {270, 'a', 'b', 0}, {280, 270, 'c', 0}, {290, 'x', 'y', 0}, {300, 280, 'd', 0}};

std::vector<Entry> with_uses(std::vector<Entry> entries,
                             const std::vector<std::pair<std::uint32_t, std::uint32_t>>& uses) {
  for (auto& e : entries) {
    for (auto [code, n] : uses) {
      if (e.code == code) e.uses = n;
    }
  }
  return entries;
}

TEST(Prune, KeepsUsedRootsWithTheirChainsNumberedShortestFirst) {
  const auto entries = with_uses(kChain, {{300, 1}, {290, 1}});
  TableFixture dec = decoder_table(12, 0, 0, entries);
  TableFixture enc = encoder_table(12, 0, 0, entries);
  EXPECT_EQ(dec.prune_decoder(), 2u);
  EXPECT_EQ(enc.prune_encoder(), 2u);
  for (TableFixture* t : {&dec, &enc}) {
    EXPECT_EQ(t->table.state.next_free, 260u);
    EXPECT_FALSE(t->table.state.table_full);
    EXPECT_EQ(t->table.state.width, 9);
  }
  // 300 is met first: its chain gets 256..258, the root last; then 290.
  const std::pair<std::uint32_t, const char*> expected[] = {
      {256, "ab"}, {257, "abc"}, {258, "abcd"}, {259, "xy"}};
  for (auto [code, text] : expected) {
    EXPECT_EQ(spelled(dec, code), text);
    EXPECT_EQ(spelled_encoder(enc, code), text);
  }
  EXPECT_EQ(dec.table.entry_prefix[260], -1);
  EXPECT_EQ(enc.table.entry_prefix[260], -1);
}

TEST(Prune, RootWhosePrefixIsARootIsCarriedOnce) {
  const auto entries = with_uses(kChain, {{300, 2}, {280, 2}});
  TableFixture dec = decoder_table(12, 1, 0, entries);
  EXPECT_EQ(dec.prune_decoder(), 2u);          // both count as kept roots
  EXPECT_EQ(dec.table.state.next_free, 259u);  // but 280 got one number only
  EXPECT_EQ(spelled(dec, 257), "abc");
}

TEST(Prune, KeepingNothingLowersTheThresholdAndClearsEveryCount) {
  auto entries = with_uses(kChain, {{300, 5}, {290, 3}});
  TableFixture t = decoder_table(12, 5, 0, entries);
  const std::vector<std::int32_t> prefixes = t.table.entry_prefix;
  EXPECT_EQ(t.prune_decoder(), 0u);
  EXPECT_EQ(t.table.keep_threshold, 4u);
  EXPECT_EQ(t.table.entry_prefix, prefixes);  // entries untouched
  EXPECT_EQ(t.table.state.next_free, 301u);
  EXPECT_TRUE(t.table.state.table_full);
  for (std::uint32_t n : t.table.use_count) ASSERT_EQ(n, 0u);

  // From 0 the threshold wraps to 4294967295, which no count exceeds.
  TableFixture z = decoder_table(12, 0, 0, kChain);
  EXPECT_EQ(z.prune_decoder(), 0u);
  EXPECT_EQ(z.table.keep_threshold, 4294967295u);
  z.table.use_count[300] = 1000;
  EXPECT_EQ(z.prune_decoder(), 0u);
  EXPECT_EQ(z.table.keep_threshold, 4294967294u);
}

TEST(Prune, KeepWidthEightCarriesOneRootAndStops) {
  auto entries = with_uses(kChain, {{300, 1}, {290, 1}, {270, 7}});
  TableFixture dec = decoder_table(12, 0, 8, entries);
  TableFixture enc = encoder_table(12, 0, 8, entries);
  EXPECT_EQ(dec.prune_decoder(), 1u);
  EXPECT_EQ(enc.prune_encoder(), 1u);
  // 300 with its chain is carried (256 <= 2^8), then 259 > 2^8 stops the
  // scan before 290: its count and those below stay as they were.
  EXPECT_EQ(dec.table.state.next_free, 259u);
  EXPECT_EQ(enc.table.state.next_free, 259u);
  EXPECT_EQ(dec.table.use_count[300], 0u);
  EXPECT_EQ(dec.table.use_count[290], 1u);
  EXPECT_EQ(dec.table.use_count[270], 7u);
  EXPECT_EQ(enc.table.use_count[290], 1u);
  EXPECT_EQ(enc.find_code('x', 'y'), -1);  // not carried: gone from the hash too
  EXPECT_EQ(enc.find_code('a', 'b'), 256);
}

TEST(Prune, ChainAsLongAsTheTableNeedsNoDeepStack) {
  // A run of one byte at 16 bits: each code is the prefix of the next, 65272
  // codes deep (the all-ones values 511, 1023, ... are never assigned).
  std::vector<Entry> entries;
  std::int32_t prefix = 'a';
  for (std::uint32_t code = 256; code <= 65534; ++code) {
    if ((code & (code + 1)) == 0) continue;
    entries.push_back({code, prefix, 'a', 0});
    prefix = static_cast<std::int32_t>(code);
  }
  entries.back().uses = 1;
  TableFixture dec = decoder_table(16, 0, 0, entries);
  TableFixture enc = encoder_table(16, 0, 0, entries);
  EXPECT_EQ(dec.prune_decoder(), 1u);
  EXPECT_EQ(enc.prune_encoder(), 1u);
  // Renumbered 256.. with every all-ones value skipped again.
  // The last carry takes 65534 and skips 65535: the new table is full again.
  EXPECT_EQ(dec.table.state.next_free, 65536u);
  EXPECT_EQ(enc.table.state.next_free, 65536u);
  EXPECT_EQ(spelled(dec, 65534).size(), 65273u);
  EXPECT_EQ(spelled_encoder(enc, 65534).size(), 65273u);
  EXPECT_EQ(dec.table.entry_prefix[511], -1);
  EXPECT_EQ(dec.table.state.width, 16);
}

// --- Both sides over whole inputs --------------------------------------------

std::string describe(const CheckRecord& r) {
  return "#" + std::to_string(r.check_number) + " plain " + std::to_string(r.plain_bits) +
         " packed " + std::to_string(r.packed_bits) + " ratio " + std::to_string(r.ratio) +
         " change " + std::to_string(r.change) + " score " + std::to_string(r.score) + " full " +
         std::to_string(r.table_full) + " next " + std::to_string(r.next_free) + " width " +
         std::to_string(r.width) + " kept " + std::to_string(r.kept);
}

// The rows the two sides must agree on. next_free is left out: after a prune
// that keeps nothing in the step that filled the table, the encoder holds one
// entry the decoder never defines.
void expect_same_checks(const CheckLog& enc, const CheckLog& dec, const std::string& what) {
  ASSERT_EQ(enc.size(), dec.size()) << what;
  for (std::size_t i = 0; i < enc.size(); ++i) {
    const CheckRecord& e = enc[i];
    const CheckRecord& d = dec[i];
    ASSERT_TRUE(e.check_number == d.check_number && e.plain_bits == d.plain_bits &&
                e.packed_bits == d.packed_bits && e.ratio == d.ratio && e.change == d.change &&
                e.score == d.score && e.table_full == d.table_full && e.kept == d.kept)
        << what << ": check " << e.check_number << " differs: encoder " << describe(e)
        << ", decoder " << describe(d);
  }
}

struct PruneStats {
  int attempts = 0;
  int kept = 0;
};

PruneStats prunes_in(const CheckLog& log) {
  PruneStats s;
  for (const auto& r : log) {
    if (r.kept >= 0) s.attempts += 1;
    if (r.kept > 0) s.kept += 1;
  }
  return s;
}

PruneStats round_trip(const Bytes& input, const Settings& s, const std::string& what) {
  const EncodeResult packed = encode_bytes(input, s);
  const DecodeResult restored = decode_bytes(packed.packed, s);
  EXPECT_EQ(restored.status, Status::end_of_stream) << what << " " << verdict(restored).message;
  EXPECT_TRUE(restored.plain == input) << what;
  expect_same_checks(packed.checks, restored.checks, what);
  return prunes_in(packed.checks);
}

TEST(AdaptiveRoundTrip, TwoPrunesInARowOnBothSides) {
  Bytes input = repeated(40000, 'a');
  input.insert(input.end(), 50, 'b');
  const Settings s{1, 9, 0, 0, 1, 1};
  const EncodeResult packed = encode_bytes(input, s);
  const DecodeResult restored = decode_bytes(packed.packed, s);
  EXPECT_EQ(restored.plain, input);
  expect_same_checks(packed.checks, restored.checks, "a*40000 b*50");
  bool back_to_back = false;
  for (std::size_t i = 1; i < packed.checks.size(); ++i) {
    back_to_back |= packed.checks[i - 1].kept > 0 && packed.checks[i].kept > 0 &&
                    packed.checks[i].check_number == packed.checks[i - 1].check_number + 1;
  }
  EXPECT_TRUE(back_to_back);
}

TEST(AdaptiveRoundTrip, OffNeverPrunesAndMatchesTheNonAdaptiveFile) {
  const Bytes input = random_bytes(100000, 5);
  Settings off{0, 9, 0, 0, 1, 1};
  Settings on{1, 9, 0, 0, 1, 1};
  const EncodeResult a = encode_bytes(input, off);
  EXPECT_EQ(prunes_in(a.checks).attempts, 0);
  EXPECT_GT(prunes_in(encode_bytes(input, on).checks).attempts, 0);
  // Without a prune, the other settings do not change a byte.
  EXPECT_EQ(encode_bytes(input, Settings{0, 9, 3, 10, 7, -2}).packed, a.packed);
}

TEST(AdaptiveRoundTrip, LongRunPrunedKeepsItsWholeChain) {
  // 3839 entries of one growing run fill a 12-bit table; the prune carries
  // the whole chain, one string per length.
  const Bytes input = repeated(3839 * 3840 / 2 + 5000, 'r');
  const PruneStats p = round_trip(input, Settings{1, 12, 0, 0, 1, 1}, "long run");
  EXPECT_GT(p.kept, 0);
}

TEST(AdaptiveRoundTrip, EveryEndAroundTheStepThatFillsTheTable) {
  // Inputs ending at each step while a 9-bit table fills: when the last loop
  // step assigns the last code but one, the decoder defines the last code for
  // the final code and must still not try a prune the encoder does not try.
  const Bytes noise = random_bytes(400, 31);
  for (std::size_t n = 250; n <= noise.size(); ++n) {
    const Bytes input(noise.begin(), noise.begin() + static_cast<long>(n));
    round_trip(input, Settings{1, 9, 0, 0, 1, 1}, "noise prefix " + std::to_string(n));
  }
}

Bytes phases_input() {
  Bytes out;
  const auto add = [&out](const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); };
  const std::string text =
      "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly. ";
  for (int i = 0; i < 300; ++i) add(to_bytes(text.substr(static_cast<std::size_t>(i) % 40)));
  add(random_bytes(20000, 11));
  add(repeated(30000, 'z'));
  for (int i = 0; i < 2000; ++i) add(to_bytes(std::to_string(i * 7919 % 10007) + ","));
  add(random_bytes(5000, 12));
  return out;
}

TEST(AdaptiveRoundTrip, SettingsTableOverCorpusAndGeneratedInputs) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP()
      << "one thread over the whole corpus: slow under ThreadSanitizer and nothing to race";
#endif
  // The last two check as the levels do, every 1000 codes: the decoder then
  // restores long stretches of a full table between checks in a loop of its
  // own, which must count as the general one.
  const Settings table[] = {
      {1, 9, 0, 0, 1, 1},     {1, 9, 2, 8, 3, -3},    {1, 10, 0, 10, 1, 5}, {1, 10, 2, 0, 10, 0},
      {1, 12, 0, 0, 10, 0},   {1, 12, 2, 10, 3, 2},   {1, 12, 0, 8, 1, -1}, {1, 16, 0, 0, 10, 0},
      {1, 16, 2, 10, 1, 4},   {1, 16, 0, 8, 3, -2},   {1, 12, 1, 9, 2, 3},  {1, 9, 0, 10, 10, -3},
      {1, 12, 0, 0, 1000, 0}, {1, 16, 0, 0, 1000, 0},
  };
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"phases", phases_input()},
      {"random", random_bytes(60000, 21)},
      {"repeats", repeated(120000, 7)},
  };
  for (const auto& path : corpus_files()) inputs.emplace_back(path.filename(), read_file(path));
  int attempts = 0;
  int kept = 0;
  for (const auto& [name, input] : inputs) {
    for (const Settings& s : table) {
      const std::string what =
          name + " [" + std::to_string(s.max_width) + " " + std::to_string(s.keep_threshold) + " " +
          std::to_string(s.keep_width) + " " + std::to_string(s.check_interval) + " " +
          std::to_string(s.trigger_level) + "]";
      const PruneStats p = round_trip(input, s, what);
      attempts += p.attempts;
      kept += p.kept;
    }
  }
  std::cout << "adaptive round trips: " << attempts << " prune attempts, " << kept
            << " prunes that kept entries\n";
  EXPECT_GT(kept, 100);
}

}  // namespace
}  // namespace alzw::test
