// The shortcuts the coders take for speed decide exactly as the plain
// algorithms do: a prune that looks only at the counted codes, and an output
// buffer that keeps its tail as history.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "stream/byte_output.h"
#include "table/prune.h"
#include "table/string_table.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

struct RandomEntry {
  std::uint32_t code;
  std::int32_t prefix;
  std::uint8_t byte;
  std::uint32_t uses;
};

// A full table of distinct random strings, each entry's prefix a byte or a
// lower code, the all-ones numbers left out; about a third of them used.
std::vector<RandomEntry> random_entries(int max_width, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<RandomEntry> entries;
  std::set<std::pair<std::int32_t, std::uint8_t>> pairs;
  const std::uint32_t last = (1u << max_width) - 2;
  for (std::uint32_t code = 256; code <= last; ++code) {
    if ((code & (code + 1)) == 0) continue;
    std::int32_t prefix = static_cast<std::int32_t>(rng() % 256);
    if (!entries.empty() && rng() % 4 != 0) {
      // Mostly recent codes, so that chains grow long.
      const std::size_t back = std::min<std::size_t>(entries.size(), 1 + rng() % 64);
      prefix = static_cast<std::int32_t>(entries[entries.size() - back].code);
    }
    auto byte = static_cast<std::uint8_t>(rng());
    while (!pairs.insert({prefix, byte}).second) byte = static_cast<std::uint8_t>(rng());
    const std::uint32_t uses = rng() % 3 == 0 ? rng() % 5 : 0;
    entries.push_back({code, prefix, byte, uses});
  }
  return entries;
}

// A decoder-side table holding `entries`. With `listed`, the counts are raised
// through count_use after a first prune has made the list of counted codes
// complete; otherwise they are written directly, and the prune scans.
StringTable table_of(int max_width, std::uint32_t threshold, std::int32_t keep_width,
                     const std::vector<RandomEntry>& entries, bool listed) {
  StringTable t(max_width);
  t.setup(1, threshold + 1, keep_width, 1, 1);
  t.table_full = 1;
  EXPECT_EQ(prune_decoder_table(t), 0u);  // an empty table: nothing to keep
  EXPECT_EQ(t.keep_threshold, threshold);
  EXPECT_TRUE(t.counted_complete);
  for (const RandomEntry& e : entries) {
    t.entry_prefix[e.code] = e.prefix;
    t.entry_byte[e.code] = e.byte;
    t.next_free = std::max(t.next_free, e.code + 1);
    for (std::uint32_t i = 0; i < e.uses; ++i) t.count_use(e.code);
  }
  if (!listed) t.counted_complete = false;
  return t;
}

void expect_same_table(const StringTable& a, const StringTable& b, const std::string& what) {
  EXPECT_EQ(a.next_free, b.next_free) << what;
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.table_full, b.table_full) << what;
  EXPECT_EQ(a.keep_threshold, b.keep_threshold) << what;
  EXPECT_EQ(a.entry_prefix, b.entry_prefix) << what;
  EXPECT_EQ(a.use_count, b.use_count) << what;
  for (std::uint32_t code = 256; code < a.next_free; ++code) {
    if (a.entry_prefix[code] < 0) continue;
    ASSERT_EQ(a.entry_byte[code], b.entry_byte[code]) << what << " code " << code;
  }
}

TEST(FastPaths, PruneOverTheCountedCodesMatchesTheFullScan) {
  for (int max_width : {9, 12}) {
    for (std::int32_t keep_width : {0, 8, 9, 10}) {
      for (std::uint32_t threshold : {0u, 1u, 3u}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
          const std::string what = std::to_string(max_width) + " keep " +
                                   std::to_string(keep_width) + " threshold " +
                                   std::to_string(threshold) + " seed " + std::to_string(seed);
          const auto entries = random_entries(max_width, seed);
          StringTable scanned = table_of(max_width, threshold, keep_width, entries, false);
          StringTable listed = table_of(max_width, threshold, keep_width, entries, true);
          EXPECT_EQ(prune_decoder_table(scanned), prune_decoder_table(listed)) << what;
          expect_same_table(scanned, listed, what);

          // Again after more uses: the counts a stopped scan left standing
          // are still listed.
          std::mt19937 rng(seed + 100);
          for (int i = 0; i < 400; ++i) {
            const std::uint32_t code = 256 + rng() % (scanned.next_free - 256);
            if (scanned.entry_prefix[code] < 0) continue;
            scanned.count_use(code);
            listed.count_use(code);
          }
          scanned.table_full = listed.table_full = 1;
          scanned.counted_complete = false;
          EXPECT_EQ(prune_decoder_table(scanned), prune_decoder_table(listed)) << what;
          expect_same_table(scanned, listed, what + ", second prune");
        }
      }
    }
  }
}

TEST(FastPaths, EncoderHashFollowsTheRenumbering) {
  const auto entries = random_entries(12, 7);
  StringTable t = table_of(12, 0, 0, entries, true);
  ASSERT_GT(prune_encoder_table(t), 0u);
  for (std::uint32_t code = 256; code < t.next_free; ++code) {
    if (t.entry_prefix[code] < 0) continue;
    ASSERT_EQ(t.find_code(static_cast<std::uint32_t>(t.entry_prefix[code]), t.entry_byte[code]),
              static_cast<std::int32_t>(code));
  }
}

TEST(FastPaths, DrainKeepingWritesOnceAndKeepsTheTail) {
  std::FILE* f = std::tmpfile();
  ByteOutput out;
  out.attach(f);
  for (int i = 0; i < 10; ++i) out.put(static_cast<std::uint8_t>('a' + i));
  EXPECT_EQ(out.drain_keeping(4), 6u);
  EXPECT_EQ(out.len, 4u);
  EXPECT_EQ(std::string(out.buffer.begin(), out.buffer.begin() + 4), "ghij");
  out.put('k');
  EXPECT_EQ(out.drain_keeping(100), 0u);  // fewer bytes than asked: all stay
  ASSERT_TRUE(out.flush());
  std::rewind(f);
  char text[32] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 11u);
  EXPECT_EQ(std::string(text), "abcdefghijk");
  std::fclose(f);
}

TEST(FastPaths, HistoryCopiesAcrossManyDrains) {
  // Far more output than the decoder's buffer, in strings of every length:
  // repeats copied from the history and new text spelled from the table.
  Bytes input;
  const Bytes noise = random_bytes(200000, 9);
  for (int round = 0; round < 12; ++round) {
    input.insert(input.end(), noise.begin(), noise.begin() + 20000 * (round % 5 + 1));
    input.insert(input.end(), 30000 + 5000 * round, static_cast<std::uint8_t>('a' + round));
  }
  for (int adaptive : {0, 1}) {
    for (int width : {9, 12, 16}) {
      Settings s;
      s.adaptive = adaptive;
      s.max_width = width;
      const EncodeResult packed = encode_bytes(input, s);
      const DecodeResult restored = decode_bytes(packed.packed, s);
      EXPECT_EQ(restored.status, DecodeStatus::done);
      EXPECT_TRUE(restored.plain == input) << "width " << width << " adaptive " << adaptive;
    }
  }
}

}  // namespace
}  // namespace alzw::test
