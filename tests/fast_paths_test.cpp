// The shortcuts the coders take for speed decide exactly as the plain
// algorithms do: a prune that looks only at the counted codes, and an output
// window that keeps its newer half as history.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <random>
#include <set>

#include "codec/restore_share.h"
#include "stream/bit_writer.h"
#include "tests/helpers.h"
#include "tests/table_fixture.h"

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
TableFixture table_of(int max_width, std::uint32_t threshold, std::int32_t keep_width,
                      const std::vector<RandomEntry>& entries, bool listed) {
  TableFixture f(Settings{true, max_width, threshold + 1, keep_width, 1, 1});
  StringTable& t = f.table;
  t.state.table_full = true;
  EXPECT_EQ(f.prune_decoder(), 0u);  // an empty table: nothing to keep
  EXPECT_EQ(t.keep_threshold, threshold);
  EXPECT_TRUE(t.state.counted_complete);
  for (const RandomEntry& e : entries) {
    t.entry_prefix[e.code] = e.prefix;
    t.entry_byte[e.code] = e.byte;
    t.state.next_free = std::max(t.state.next_free, e.code + 1);
    for (std::uint32_t i = 0; i < e.uses; ++i) t.count_use(e.code);
  }
  if (!listed) t.state.counted_complete = false;
  return f;
}

void expect_same_table(const StringTable& a, const StringTable& b, const std::string& what) {
  EXPECT_EQ(a.state.next_free, b.state.next_free) << what;
  EXPECT_EQ(a.state.width, b.state.width) << what;
  EXPECT_EQ(a.state.table_full, b.state.table_full) << what;
  EXPECT_EQ(a.keep_threshold, b.keep_threshold) << what;
  EXPECT_EQ(a.entry_prefix, b.entry_prefix) << what;
  EXPECT_EQ(a.use_count, b.use_count) << what;
  for (std::uint32_t code = 256; code < a.state.next_free; ++code) {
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
          TableFixture scanned = table_of(max_width, threshold, keep_width, entries, false);
          TableFixture listed = table_of(max_width, threshold, keep_width, entries, true);
          EXPECT_EQ(scanned.prune_decoder(), listed.prune_decoder()) << what;
          expect_same_table(scanned.table, listed.table, what);

          // Again after more uses: the counts a stopped scan left standing
          // are still listed.
          std::mt19937 rng(seed + 100);
          for (int i = 0; i < 400; ++i) {
            const std::uint32_t code = 256 + rng() % (scanned.state().next_free - 256);
            if (scanned.table.entry_prefix[code] < 0) continue;
            scanned.table.count_use(code);
            listed.table.count_use(code);
          }
          scanned.state().table_full = listed.state().table_full = true;
          scanned.state().counted_complete = false;
          EXPECT_EQ(scanned.prune_decoder(), listed.prune_decoder()) << what;
          expect_same_table(scanned.table, listed.table, what + ", second prune");
        }
      }
    }
  }
}

// A prune's work space is not cleared from one prune to the next (the bits
// of the roots, the scratch arrays), and the numbering marks the old entries
// themselves: after many prunes, stopped or not, a prune still keeps and
// numbers exactly as one with a fresh work space does.
TEST(FastPaths, PruneAfterManyPrunesNumbersAsAFreshOne) {
  for (const std::int32_t keep_width : {0, 10}) {
    const auto entries = random_entries(12, 5);
    TableFixture lived = table_of(12, 0, keep_width, entries, true);
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
      const std::string what =
          "keep " + std::to_string(keep_width) + " round " + std::to_string(round);
      StringTable& t = lived.table;
      // Refill the table past the survivors, then use some codes.
      for (std::uint32_t code = t.state.next_free; code <= t.last_code; ++code) {
        if ((code & (code + 1)) == 0) continue;
        auto prefix = static_cast<std::int32_t>(rng() % code);
        if (prefix > 255 && t.entry_prefix[prefix] < 0)
          prefix = static_cast<std::int32_t>(rng() % 256);
        t.entry_prefix[code] = prefix;
        t.entry_byte[code] = static_cast<std::uint8_t>(rng());
      }
      t.state.next_free = t.last_code + 1;
      t.state.table_full = true;
      for (int i = 0; i < 3000; ++i) {
        const std::uint32_t code = 256 + rng() % (t.last_code - 255);
        if (t.entry_prefix[code] >= 0) t.count_use(code);
      }

      TableFixture fresh(Settings{true, 12, t.keep_threshold + 1, keep_width, 1, 1});
      StringTable& u = fresh.table;
      u.entry_prefix = t.entry_prefix;
      u.entry_byte = t.entry_byte;
      u.use_count = t.use_count;
      std::copy(t.counted.data(), t.counted.data() + t.counted.size(), u.counted.data());
      u.state = t.state;
      u.keep_threshold = t.keep_threshold;
      for (std::uint32_t code = 256; code <= t.last_code; ++code)
        fresh.spots[code] = lived.spots[code];

      ASSERT_EQ(lived.prune_decoder(), fresh.prune_decoder()) << what;
      expect_same_table(t, u, what);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The prune as it is defined, step by step: a map of new numbers, each chain
// carried recursively (on an explicit stack), and new arrays built beside
// the old ones. Returns the roots carried.
struct ReferencePrune {
  std::vector<std::int32_t> prefixes;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> counts;
  std::vector<StringSpot> spots;
  std::uint32_t next_free = 256;
  std::uint32_t threshold = 0;
  int width = 9;

  std::uint32_t prune(std::int32_t slot_count, std::uint64_t limit, int max_width) {
    std::vector<std::int64_t> carried(static_cast<std::size_t>(slot_count), -1);
    std::vector<std::int32_t> new_prefixes(prefixes.size(), -1);
    std::vector<std::uint8_t> new_bytes(bytes.size(), 0);
    std::vector<StringSpot> new_spots = spots;
    std::uint32_t next_new = 256;
    const auto carry = [&](std::int32_t root) {
      std::vector<std::int32_t> chain;
      for (std::int32_t c = root; c > 255 && carried[c] < 0; c = prefixes[c]) chain.push_back(c);
      while (!chain.empty()) {
        const std::int32_t c = chain.back();
        chain.pop_back();
        const std::int32_t p = prefixes[c];
        const auto new_prefix = static_cast<std::int32_t>(p <= 255 ? p : carried[p]);
        carried[c] = next_new;
        new_prefixes[next_new] = new_prefix;
        new_bytes[next_new] = bytes[c];
        new_spots[next_new] = {spots[c].position, new_spots[new_prefix].length + 1};
        next_new += 1;
        if ((next_new & (next_new + 1)) == 0) new_spots[next_new++].position = 0;
      }
    };
    std::uint32_t kept = 0;
    for (std::int32_t code = slot_count - 1; code >= 0; --code) {
      if (next_new > limit) break;
      if (prefixes[code] != -1 && counts[code] > threshold) {
        carry(code);
        kept += 1;
      }
      counts[code] = 0;
    }
    if (kept == 0) {
      threshold -= 1;
      return 0;
    }
    prefixes = new_prefixes;
    bytes = new_bytes;
    spots = new_spots;
    next_free = next_new;
    width = std::clamp(static_cast<int>(std::bit_width(next_new)), 9, max_width);
    return kept;
  }
};

// Prunes of whole tables up to 20-bit codes, stopped or not, scanned or
// listed, on both sides, against the reference: the same roots, entries,
// string spots, counts and width.
TEST(FastPaths, PruneNumbersAsTheReference) {
  struct Case {
    int max_width;
    std::int32_t keep_width;
    std::uint32_t threshold;
  };
  for (const Case& c :
       {Case{12, 0, 0}, Case{12, 9, 0}, Case{12, 10, 1}, Case{12, 11, 0}, Case{16, 0, 0},
        Case{16, 9, 1}, Case{16, 12, 0}, Case{16, 14, 0}, Case{20, 0, 0}, Case{20, 17, 2}}) {
    for (const bool listed : {false, true}) {
      const std::string what = std::to_string(c.max_width) + " keep " +
                               std::to_string(c.keep_width) + " threshold " +
                               std::to_string(c.threshold) + (listed ? " listed" : " scanned");
      TableFixture f(Settings{true, c.max_width, c.threshold + 1, c.keep_width, 1, 1});
      StringTable& t = f.table;
      ASSERT_EQ(f.prune_decoder(), 0u);  // empty: lowers the threshold, completes the list
      // Long chains of recent codes, a string's spot its prefix's length plus
      // one; a pair may repeat, which no prune looks at.
      std::mt19937 rng(static_cast<std::uint32_t>(c.max_width * 10 + c.keep_width));
      for (std::uint32_t code = 256; code <= t.last_code; ++code) {
        if ((code & (code + 1)) == 0) continue;
        const std::uint32_t back = 1 + rng() % 64;
        const std::uint32_t prefix =
            rng() % 4 == 0 || code - 256 < back ? rng() % 256 : code - back;
        t.entry_prefix[code] = static_cast<std::int32_t>(
            t.entry_prefix[prefix] < 0 && prefix > 255 ? rng() % 256 : prefix);
        t.entry_byte[code] = static_cast<std::uint8_t>(rng());
        f.spots[code] = {static_cast<std::uint32_t>(1 + rng() % 100000),
                         f.spots[t.entry_prefix[code]].length + 1};
        const std::uint32_t uses = rng() % 3 == 0 ? rng() % 5 : 0;
        for (std::uint32_t i = 0; i < uses; ++i) t.count_use(code);
      }
      t.state.next_free = t.last_code + 1;
      t.state.table_full = true;
      if (!listed) t.state.counted_complete = false;

      ReferencePrune ref{t.entry_prefix,
                         t.entry_byte,
                         t.use_count,
                         std::vector<StringSpot>(f.spots.data(), f.spots.data() + f.spots.size()),
                         t.state.next_free,
                         t.keep_threshold,
                         t.state.width};
      TableFixture g(Settings{true, c.max_width, c.threshold + 1, c.keep_width, 1, 1});
      g.table.entry_prefix = t.entry_prefix;
      g.table.entry_byte = t.entry_byte;
      g.table.use_count = t.use_count;
      std::copy(t.counted.data(), t.counted.data() + t.counted.size(), g.table.counted.data());
      g.table.state = t.state;
      g.table.keep_threshold = t.keep_threshold;

      const std::uint32_t kept = ref.prune(t.slot_count, t.keep_limit, c.max_width);
      ASSERT_GT(kept, 0u) << what;
      EXPECT_EQ(f.prune_decoder(), kept) << what;
      EXPECT_EQ(g.prune_encoder(), kept) << what;
      for (const StringTable* side : {&t, &g.table}) {
        EXPECT_EQ(side->state.next_free, ref.next_free) << what;
        EXPECT_EQ(side->state.width, ref.width) << what;
        EXPECT_EQ(side->keep_threshold, ref.threshold) << what;
        EXPECT_EQ(side->entry_prefix, ref.prefixes) << what;
        EXPECT_EQ(std::vector<std::uint32_t>(side->use_count.begin(), side->use_count.end() - 1),
                  std::vector<std::uint32_t>(ref.counts.begin(), ref.counts.end() - 1))
            << what;
      }
      for (std::uint32_t code = 256; code < ref.next_free; ++code) {
        if (ref.prefixes[code] < 0) continue;
        ASSERT_EQ(t.entry_byte[code], ref.bytes[code]) << what << " code " << code;
        ASSERT_EQ(g.table.entry_byte[code], ref.bytes[code]) << what << " code " << code;
        ASSERT_EQ(f.spots[code].position, ref.spots[code].position) << what << " code " << code;
        ASSERT_EQ(f.spots[code].length, ref.spots[code].length) << what << " code " << code;
        // The pairs may repeat: the hash finds an entry of the same string.
        const std::int32_t found =
            g.find_code(static_cast<std::uint32_t>(ref.prefixes[code]), ref.bytes[code]);
        ASSERT_GE(found, 256) << what << " code " << code;
        ASSERT_EQ(ref.prefixes[found], ref.prefixes[code]) << what << " code " << code;
        ASSERT_EQ(ref.bytes[found], ref.bytes[code]) << what << " code " << code;
      }
    }
  }
}

TEST(FastPaths, EncoderHashFollowsTheRenumbering) {
  const auto entries = random_entries(12, 7);
  TableFixture f = table_of(12, 0, 0, entries, true);
  const StringTable& t = f.table;
  ASSERT_GT(f.prune_encoder(), 0u);
  for (std::uint32_t code = 256; code < t.state.next_free; ++code) {
    if (t.entry_prefix[code] < 0) continue;
    ASSERT_EQ(f.find_code(static_cast<std::uint32_t>(t.entry_prefix[code]), t.entry_byte[code]),
              static_cast<std::int32_t>(code));
  }
}

// The encoder's latest-child hints answer a step without the hash, so after
// a prune renumbers the table every hint left must name an entry of the new
// numbering, at any code a later entry may take again.
TEST(FastPaths, LatestChildrenNameEntriesAfterAPrune) {
  for (const int width : {12, 16}) {
    const auto entries = random_entries(width, 7);
    TableFixture f = table_of(width, 0, 0, entries, true);
    const StringTable& t = f.table;
    f.hash.rebuild(t);  // the hints of the full table
    const std::uint32_t old_end = t.state.next_free;
    ASSERT_GT(f.prune_encoder(), 0u);
    for (std::uint32_t code = 0; code < old_end; ++code) {
      const std::uint32_t word = f.hash.latest[code];
      if (word == 0) continue;
      const std::uint32_t child = word & 0xFFFFFFu;
      ASSERT_LT(child, t.state.next_free) << width << " bits, code " << code;
      ASSERT_EQ(t.entry_prefix[child], static_cast<std::int32_t>(code)) << width << " bits";
      ASSERT_EQ(t.entry_byte[child], word >> 24) << width << " bits";
    }
  }
}

// The encoder's direct cells for the single bytes answer every pair as the
// hash alone does, in a full table and after a prune has renumbered it: the
// cells of pairs that the prune dropped must read empty again.
TEST(FastPaths, DirectCellsAnswerAsTheHash) {
  for (const int width : {9, 12, 16}) {
    const auto entries = random_entries(width, 11);
    TableFixture f = table_of(width, 0, 0, entries, true);
    EncoderHash single;
    ASSERT_TRUE(single.setup(width, f.table.slot_count, DirectCells::single_bytes));
    single.rebuild(f.table);
    // Every pair that is or was an entry, and one beside each that never was.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> pairs;
    for (const RandomEntry& e : entries) {
      pairs.emplace_back(static_cast<std::uint32_t>(e.prefix), e.byte);
      pairs.emplace_back(e.code, static_cast<std::uint8_t>(e.byte ^ 0x5A));
    }
    const auto expect_agree = [&](const char* when) {
      EncoderHash hashed;
      ASSERT_TRUE(hashed.setup(width, f.table.slot_count, DirectCells::none));
      hashed.rebuild(f.table);
      for (const auto& [prefix, byte] : pairs) {
        const std::int32_t code = hashed.find_code(f.table, prefix, byte);
        ASSERT_EQ(single.find_code(f.table, prefix, byte), code)
            << width << " bits, " << when << ", pair " << prefix << "+" << int{byte};
      }
    };
    expect_agree("full table");
    ASSERT_GT(prune_encoder_table(f.table, f.space, single), 0u);
    expect_agree("after a prune");
  }
}

TEST(FastPaths, WindowSlidesOnlyOverDeliveredBytesAndKeepsTheNewerHalf) {
  HistoryWindow w;
  ASSERT_TRUE(w.setup(16));
  StringSpot spots[2] = {{w.origin + 1, 1}, {w.origin + 5, 1}};
  const std::size_t n = w.capacity - 10;
  for (std::size_t i = 0; i < n; ++i) w.bytes[i] = static_cast<std::uint8_t>(i * 7);
  w.len = n;
  Bytes taken(n);
  std::size_t pos = 0;
  EXPECT_FALSE(w.deliver(taken.data(), pos, 100));  // a small space takes a part
  EXPECT_EQ(pos, 100u);
  EXPECT_FALSE(w.slide(spots, 2));  // bytes to be dropped are not taken yet
  EXPECT_EQ(w.len, n);
  EXPECT_TRUE(w.deliver(taken.data(), pos, taken.size()));
  ASSERT_TRUE(w.slide(spots, 2));
  EXPECT_EQ(w.len, w.keep);
  EXPECT_EQ(w.origin, n - w.keep);
  EXPECT_EQ(w.bytes[0], static_cast<std::uint8_t>((n - w.keep) * 7));
  EXPECT_LE(spots[0].position, w.origin);  // gone from the window
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(taken[i], static_cast<std::uint8_t>(i * 7));
  // Keeping half always leaves room for the longest string of any width,
  // and the narrow widths keep the window they always had.
  for (int width = kMinWidth; width <= kMaxWidth; ++width) {
    EXPECT_GE(history_bytes(width) / 2, history_room(width)) << width;
  }
  EXPECT_EQ(history_bytes(16), std::size_t{1} << 19);
}

// A thread's share of the decoder's batches numbers the positions it
// writes from an origin that moves past each batch, so that they are all
// forgotten at once; before the numbers could overflow (and a stale position
// read as a fresh one) it starts them afresh, and restores as before.
TEST(FastPaths, ShareStartsItsPositionsAfreshBeforeTheyOverflow) {
  std::vector<std::int32_t> prefixes(512, -1);
  std::vector<std::uint8_t> bytes(512, 0);
  std::vector<StringSpot> table_spots(512, StringSpot{0, 1});
  prefixes[256] = 'a';
  bytes[256] = 'b';
  table_spots[256].length = 2;
  Bytes packed(16, 0);
  BitWriter w;
  w.append(256, 9);  // then 256 again: the second copied from the first
  w.append(256, 9);
  w.store4(packed.data());

  RestoreShare share;
  ASSERT_TRUE(share.allocate(64, 512));
  for (const std::uint32_t origin_before : {0u, 0x3FFFFFFEu, 0u}) {
    SCOPED_TRACE("origin " + std::to_string(origin_before));
    share.prepare(table_spots.data(), 512, 1);
    if (origin_before != 0) share.origin = origin_before;
    share.first_bit = 0;
    share.code_count = 2;
    share.restore(packed.data(), prefixes.data(), bytes.data(), 510, 9, 257);
    ASSERT_EQ(share.out_len, 4u);
    EXPECT_EQ(std::string(share.out.data(), share.out.data() + 4), "abab");
    EXPECT_GT(share.spots[256].position, share.origin);
    share.out[0] = share.out[1] = share.out[2] = share.out[3] = 'x';
  }
  EXPECT_LT(share.origin, 0x40000000u);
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
  for (bool adaptive : {false, true}) {
    for (int width : {9, 12, 16}) {
      const Settings s{adaptive, width};
      const EncodeResult packed = encode_bytes(input, s);
      const DecodeResult restored = decode_bytes(packed.packed, s);
      EXPECT_EQ(restored.status, Status::end_of_stream);
      EXPECT_TRUE(restored.plain == input) << "width " << width << " adaptive " << adaptive;
    }
  }
}

// A first call with more room than the window writes straight into the
// caller's space; leaving it (its room short, or its input taken) the
// decoder carries the newest history into its window and copies from it.
TEST(FastPaths, RestoringStraightIntoTheCallersSpaceHandsOverItsHistory) {
  Bytes input;
  const Bytes text = prose(300000, 3);
  for (int round = 0; round < 6; ++round) input.insert(input.end(), text.begin(), text.end());
  struct Case {
    std::size_t first_room;   // the first call's; later calls get 1000 bytes
    std::size_t first_input;  // of the packed bytes, the first call's; the rest comes after
  };
  for (const Settings s : {Settings{false, 16}, Settings{true, 18, 0, 0, 1000, 0}}) {
    const Bytes packed = encode_bytes(input, s, false).packed;
    for (const Case c : {Case{600000, packed.size()}, Case{input.size(), packed.size() / 3},
                         Case{input.size() + 1, packed.size()}}) {
      Decoder decoder;
      ASSERT_EQ(decoder.start(s), Status::ok);
      Bytes out(input.size() + 1);
      InBuffer in{packed.data(), c.first_input, 0};
      OutBuffer room{out.data(), c.first_room, 0};
      Status status = decoder.decompress(in, room, c.first_input == packed.size());
      in.size = packed.size();
      while (status == Status::needs_output || status == Status::needs_input) {
        room.size = std::min(out.size(), room.pos + 1000);
        status = decoder.decompress(in, room, true);
      }
      EXPECT_EQ(status, Status::end_of_stream) << c.first_room << " " << c.first_input;
      out.resize(room.pos);
      EXPECT_TRUE(out == input) << c.first_room << " " << c.first_input << " " << s.max_width;
    }
  }
}

// Packed bytes fed in pieces into one room: each call writes on where the
// last left off, with its history still in the room. A room that moves
// between calls (a fresh one each time, or the same one emptied) goes
// through the window; every way restores the same bytes.
TEST(FastPaths, PiecesIntoOneRoomRestoreAsTheWhole) {
  Bytes input;
  const Bytes text = prose(200000, 5);
  const Bytes noise = random_bytes(60000, 11);
  for (int round = 0; round < 4; ++round) {
    input.insert(input.end(), text.begin(), text.end());
    input.insert(input.end(), noise.begin(), noise.begin() + 15000 * (round + 1));
  }
  enum class Room { kept, fresh, emptied };
  struct Case {
    std::size_t piece;
    Room how;
  };
  for (const Settings s : {Settings{false, 16}, Settings{true, 18, 0, 0, 1000, 0},
                           Settings{true, 12, 2, 10, 500, 1}}) {
    const Bytes packed = encode_bytes(input, s, false).packed;
    for (const Case c :
         {Case{1, Room::kept}, Case{7, Room::kept}, Case{65536, Room::kept}, Case{7, Room::emptied},
          Case{65536, Room::emptied}, Case{65536, Room::fresh}}) {
      Decoder decoder;
      ASSERT_EQ(decoder.start(s), Status::ok);
      Bytes room(input.size() + 64);
      Bytes restored;
      Bytes left;  // a room moved from, kept as it was until the next call
      InBuffer in{packed.data(), 0, 0};
      OutBuffer out{room.data(), room.size(), 0};
      Status status = Status::needs_input;
      while (status == Status::needs_input) {
        in.size = std::min(packed.size(), in.size + c.piece);
        status = decoder.decompress(in, out, in.size == packed.size());
        if (c.how == Room::fresh) {
          Bytes next(room.size());
          std::copy(room.begin(), room.begin() + out.pos, next.begin());
          left = std::move(room);
          room = std::move(next);
          out.dst = room.data();
        } else if (c.how == Room::emptied) {
          restored.insert(restored.end(), room.begin(), room.begin() + out.pos);
          out.pos = 0;
        }
      }
      EXPECT_EQ(status, Status::end_of_stream);
      if (c.how != Room::emptied) restored.assign(room.begin(), room.begin() + out.pos);
      EXPECT_TRUE(restored == input)
          << "width " << s.max_width << " piece " << c.piece << " room " << static_cast<int>(c.how);
    }
  }
}

}  // namespace
}  // namespace alzw::test
