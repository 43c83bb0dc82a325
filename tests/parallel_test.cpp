// The coders on several threads against one. Where the table is frozen the
// encoder parses chunks of the input from several starting points and joins
// the parses, and the decoder restores chunks of codes at once; nothing a
// caller sees may differ from the one-thread coding, whatever the thread count
// and chunk size. Small chunks make small inputs cross many chunk boundaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "alzw/alzw.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

struct Threads {
  unsigned threads = 1;
  std::size_t chunk = 0;
};

std::string label(Threads t) {
  return std::to_string(t.threads) + " threads, chunks of " + std::to_string(t.chunk);
}

// One thread, one chunk size of each scale, and thread counts that do and do
// not divide the work evenly.
const Threads kConfigs[] = {{1, 64}, {2, 64}, {3, 1000}, {7, 4096}};

// Sizes of the caller's pieces: everything at once with `largest` 0, one byte
// at a time with 1, else mostly small pieces and now and then a large one.
struct Cuts {
  std::mt19937 rng{0};
  std::size_t largest = 0;
  std::size_t next(std::size_t whole) {
    if (largest == 0) return whole;
    if (largest == 1) return 1;
    return std::min(whole, rng() % 4 != 0 ? 1 + rng() % 7 : 1 + rng() % largest);
  }
};

// Everything a caller can see of one coding.
struct Coding {
  Bytes bytes;  // packed or restored
  Status status = Status::ok;
  std::uint32_t bad_code = 0;
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;
  std::uint64_t prune_attempts = 0;
  CheckLog checks;
  std::size_t calls_elsewhere = 0;  // observer calls on a thread other than the caller's
};

struct Watch {
  Coding* coding;
  std::thread::id caller;
};

void watch(void* context, const CheckRecord& record) {
  Watch& w = *static_cast<Watch*>(context);
  w.coding->checks.push_back(record);
  if (std::this_thread::get_id() != w.caller) w.coding->calls_elsewhere += 1;
}

// The one-thread reference leaves set_threads alone, as most callers do.
void apply(Encoder& coder, Threads t) {
  if (t.threads != 1 || t.chunk != 0) coder.set_threads(t.threads, t.chunk);
}
void apply(Decoder& coder, Threads t) {
  if (t.threads != 1 || t.chunk != 0) coder.set_threads(t.threads, t.chunk);
}

// Drains one call into `sink` while it asks for more room.
template <typename Call>
Status drain(Bytes& sink, Bytes& space, Cuts& cuts, Call call) {
  for (;;) {
    OutBuffer out{space.data(), cuts.next(space.size()), 0};
    const Status status = call(out);
    sink.insert(sink.end(), space.begin(), space.begin() + static_cast<long>(out.pos));
    if (status != Status::needs_output) return status;
  }
}

// Unwatched, a coding without prunes has no check that can work: the coders
// take their quickest paths.
Coding encode(const Bytes& input, const Settings& s, Threads t, Cuts cuts = {},
              bool watched = true) {
  Coding c;
  Watch w{&c, std::this_thread::get_id()};
  Encoder encoder;
  apply(encoder, t);
  if (watched) encoder.set_observer({watch, &w});
  EXPECT_EQ(encoder.start(s), Status::ok);
  Bytes space(cuts.largest == 0 ? input.size() * 17 / 8 + 16 : cuts.largest);
  std::size_t taken = 0;
  do {
    const std::size_t n = cuts.next(input.size() - taken);
    InBuffer in{input.data() + taken, n, 0};
    EXPECT_EQ(
        drain(c.bytes, space, cuts, [&](OutBuffer& out) { return encoder.compress(in, out); }),
        Status::needs_input);
    EXPECT_EQ(in.pos, n);
    taken += n;
  } while (taken < input.size());
  c.status = drain(c.bytes, space, cuts, [&](OutBuffer& out) { return encoder.finish(out); });
  c.plain_bits = encoder.plain_bits();
  c.packed_bits = encoder.packed_bits();
  c.prune_attempts = encoder.prune_attempts();
  return c;
}

Coding decode(const Bytes& packed, const Settings& s, Threads t, Cuts cuts = {},
              bool watched = true) {
  Coding c;
  Watch w{&c, std::this_thread::get_id()};
  Decoder decoder;
  apply(decoder, t);
  if (watched) decoder.set_observer({watch, &w});
  EXPECT_EQ(decoder.start(s), Status::ok);
  Bytes space(cuts.largest == 0 ? 1 << 16 : cuts.largest);
  std::size_t given = 0;
  for (;;) {
    const std::size_t n = cuts.next(packed.size() - given);
    const bool ended = given + n == packed.size();
    InBuffer in{packed.data() + given, n, 0};
    c.status = drain(c.bytes, space, cuts,
                     [&](OutBuffer& out) { return decoder.decompress(in, out, ended); });
    given += in.pos;
    if (c.status != Status::needs_input) break;
    EXPECT_EQ(in.pos, n);
    if (ended) {
      ADD_FAILURE() << "needs_input after the input ended";
      break;
    }
  }
  c.bad_code = decoder.bad_code_value();
  c.plain_bits = decoder.plain_bits();
  c.packed_bits = decoder.packed_bits();
  c.prune_attempts = decoder.prune_attempts();
  // An ending stays: a later call gives it again and writes nothing.
  std::uint8_t byte = 0;
  InBuffer none{nullptr, 0, 0};
  OutBuffer out{&byte, 1, 0};
  EXPECT_EQ(decoder.decompress(none, out, true), c.status);
  EXPECT_EQ(out.pos, 0u);
  return c;
}

bool same(const CheckRecord& a, const CheckRecord& b) {
  // The ratio figures to the bit: both runs must round alike.
  return a.check_number == b.check_number && a.plain_bits == b.plain_bits &&
         a.packed_bits == b.packed_bits &&
         std::bit_cast<std::uint32_t>(a.ratio) == std::bit_cast<std::uint32_t>(b.ratio) &&
         std::bit_cast<std::uint32_t>(a.change) == std::bit_cast<std::uint32_t>(b.change) &&
         std::bit_cast<std::uint32_t>(a.score) == std::bit_cast<std::uint32_t>(b.score) &&
         a.table_full == b.table_full && a.next_free == b.next_free && a.width == b.width &&
         a.kept == b.kept && a.entries == b.entries;
}

std::string show(const CheckRecord& r) {
  return "{check " + std::to_string(r.check_number) + ", plain " + std::to_string(r.plain_bits) +
         ", packed " + std::to_string(r.packed_bits) + ", ratio " + std::to_string(r.ratio) +
         ", change " + std::to_string(r.change) + ", score " + std::to_string(r.score) + ", full " +
         std::to_string(r.table_full) + ", next " + std::to_string(r.next_free) + ", width " +
         std::to_string(r.width) + ", kept " + std::to_string(r.kept) + ", entries " +
         std::to_string(r.entries) + "}";
}

// `got` unwatched has no check records to compare.
void expect_same(const Coding& got, const Coding& want, bool watched = true) {
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.bad_code, want.bad_code);
  EXPECT_EQ(got.bytes.size(), want.bytes.size());
  const auto [g, w] =
      std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin(), want.bytes.end());
  if (g != got.bytes.end() && w != want.bytes.end()) {
    ADD_FAILURE() << "bytes differ from offset " << (g - got.bytes.begin());
  }
  EXPECT_EQ(got.plain_bits, want.plain_bits);
  EXPECT_EQ(got.packed_bits, want.packed_bits);
  EXPECT_EQ(got.prune_attempts, want.prune_attempts);
  if (!watched) return;
  EXPECT_EQ(got.checks.size(), want.checks.size());
  for (std::size_t i = 0; i < std::min(got.checks.size(), want.checks.size()); ++i) {
    if (!same(got.checks[i], want.checks[i])) {
      ADD_FAILURE() << "check record " << i << " is " << show(got.checks[i]) << "\ninstead of "
                    << show(want.checks[i]);
      break;
    }
  }
  EXPECT_EQ(got.calls_elsewhere, 0u) << "the observer runs on the caller's thread";
}

// Compresses and restores `input` with `t`, against the one-thread coding;
// without prunes also unwatched.
void expect_as_one_thread(const Bytes& input, const Settings& s, const Coding& packed,
                          const Coding& restored, Threads t) {
  SCOPED_TRACE(label(t));
  for (const bool watched : {true, false}) {
    if (!watched && s.adaptive) break;
    SCOPED_TRACE(watched ? "watched" : "unwatched");
    {
      SCOPED_TRACE("compress");
      expect_same(encode(input, s, t, {}, watched), packed, watched);
    }
    SCOPED_TRACE("decompress");
    expect_same(decode(packed.bytes, s, t, {}, watched), restored, watched);
  }
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Random bytes below 128: they fill a table with strings that no byte above
// 127 can extend.
Bytes low_noise(std::size_t n, std::uint32_t seed) {
  Bytes b = random_bytes(n, seed);
  for (auto& x : b) x &= 0x7F;
  return b;
}

// Where the table first filled: the plain byte of the first check that saw
// it full, or -1.
std::int64_t first_full(const CheckLog& log) {
  for (const CheckRecord& r : log) {
    if (r.table_full) return static_cast<std::int64_t>(r.plain_bits / 8);
  }
  return -1;
}

// The longest stretch of plain bytes through which the table stayed full
// with no prune attempt and which a prune that kept entries then ended.
std::uint64_t frozen_then_pruned(const CheckLog& log) {
  std::uint64_t longest = 0;
  std::optional<std::uint64_t> since;
  for (const CheckRecord& r : log) {
    if (r.kept > 0 && since) longest = std::max(longest, r.plain_bits / 8 - *since);
    if (r.table_full && r.kept < 0) {
      if (!since) since = r.plain_bits / 8;
    } else {
      since.reset();
    }
  }
  return longest;
}

std::size_t fruitful_prunes(const CheckLog& log) {
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [](const CheckRecord& r) { return r.kept > 0; }));
}

struct Case {
  const char* what;
  Settings settings;
  Bytes input;
  std::function<void(const Coding&)> premise;  // what the one-thread coding must show
};

TEST(Parallel, TablesFrozenEarlyLateOrNeverAndPrunedAfterAFrozenStretch) {
  const Bytes text = prose(1000000, 1);
  const Bytes short_text(text.begin(), text.begin() + 100000);
  const Bytes noise = random_bytes(20000, 2);
  const Case cases[] = {
      {"empty", Settings{false, 12}, {}, [](const Coding& r) { EXPECT_EQ(r.bytes.size(), 3u); }},
      {"one byte", Settings{true, 16}, to_bytes("x"), nullptr},
      {"shorter than the table", Settings{false, 16}, short_text,
       [](const Coding& r) { EXPECT_EQ(first_full(r.checks), -1); }},
      {"frozen early", Settings{false, 9}, Bytes(text.begin(), text.begin() + 60000),
       [](const Coding& r) { EXPECT_LT(first_full(r.checks), 2000); }},
      {"frozen late", Settings{false, 16}, text,
       [](const Coding& r) { EXPECT_GT(first_full(r.checks), 200000); }},
      // A trigger level below the noise of text: the table stays frozen
      // through the text and is pruned once the random bytes worsen the ratio.
      {"pruned after a long frozen stretch", Settings{true, 12, 0, 0, 10, -5},
       join({Bytes(text.begin(), text.begin() + 300000), noise}),
       [](const Coding& r) { EXPECT_GT(frozen_then_pruned(r.checks), 250000u); }},
      {"16 bits pruned after a long frozen stretch", Settings{true, 16, 0, 0, 10, -5},
       join({text, noise}),
       [](const Coding& r) { EXPECT_GT(frozen_then_pruned(r.checks), 500000u); }},
      // The counts gathered over the frozen stretch decide what the prune keeps.
      {"counts above 3 kept, every 7th call checked", Settings{true, 12, 3, 10, -7, -5},
       join({Bytes(text.begin(), text.begin() + 300000), noise}),
       [](const Coding& r) { EXPECT_GT(frozen_then_pruned(r.checks), 250000u); }},
      {"pruned at almost every fill", Settings{true, 9, 0, 0, 10, 0}, short_text,
       [](const Coding& r) { EXPECT_GT(fruitful_prunes(r.checks), 20u); }},
      // The prune keeps nearly every entry, the table is full again one code
      // later and is pruned at that check too.
      {"pruned twice in a row", Settings{true, 9, 0, 0, 1, 1},
       join({repeated(40000, 'a'), repeated(50, 'b')}),
       [](const Coding& r) { EXPECT_GE(fruitful_prunes(r.checks), 2u); }},
      // Prunes that keep nothing leave the table frozen but clear its counts.
      {"fruitless prunes", Settings{true, 12, 4000000000u, 0, 10, 0}, join({short_text, noise}),
       [](const Coding& r) {
         EXPECT_GT(r.prune_attempts, 3u);
         EXPECT_EQ(fruitful_prunes(r.checks), 0u);
       }},
      {"every call checked", Settings{true, 10, 0, 0, 1, 0},
       join(
           {Bytes(text.begin(), text.begin() + 30000), Bytes(noise.begin(), noise.begin() + 5000)}),
       [](const Coding& r) { EXPECT_GT(fruitful_prunes(r.checks), 3u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Coding packed = encode(c.input, c.settings, {});
    ASSERT_EQ(packed.status, Status::ok);
    if (c.premise) c.premise(packed);
    const Coding restored = decode(packed.bytes, c.settings, {});
    ASSERT_EQ(restored.status, Status::end_of_stream);
    ASSERT_TRUE(restored.bytes == c.input);
    for (const Threads t : kConfigs) expect_as_one_thread(c.input, c.settings, packed, restored, t);
  }
}

TEST(Parallel, EveryWidthWithAndWithoutPruning) {
  // Text, then noise that fills even the 16-bit table, a long run and text again.
  const Bytes input =
      join({prose(120000, 3), low_noise(40000, 4), repeated(60000, 'z'), prose(60000, 5)});
  for (int width = 9; width <= 16; ++width) {
    for (const Settings& s : {Settings{false, width}, Settings{true, width, 1, 0, 7, -3}}) {
      SCOPED_TRACE("width " + std::to_string(width) + (s.adaptive ? " pruning" : ""));
      const Coding packed = encode(input, s, {});
      if (!s.adaptive) {
        EXPECT_GE(first_full(packed.checks), 0);
      }
      const Coding restored = decode(packed.bytes, s, {});
      ASSERT_TRUE(restored.bytes == input);
      for (const Threads t : {Threads{3, 1000}, Threads{7, 64}}) {
        expect_as_one_thread(input, s, packed, restored, t);
      }
    }
  }
}

TEST(Parallel, LongStringsSpanManyChunks) {
  // Once the table is frozen a run of one byte is coded in strings of the
  // longest run the table learnt: 256 bytes at 9 bits, over 600 at 12 after
  // the table learnt the run and noise filled the rest. Every chunk boundary
  // falls inside a string, and a parse from a chunk's start never meets the
  // true parse's boundaries, not even within a long chunk.
  const Bytes runs = join({repeated(200000, 'a'), low_noise(6000, 6), repeated(150000, 'a')});
  const Case cases[] = {
      {"9 bits", Settings{false, 9, 0, 0, 1, 0}, repeated(600000, 'a'), nullptr},
      {"12 bits", Settings{false, 12, 0, 0, 1, 0}, join({runs, to_bytes("b")}), nullptr},
      // The prunes while noise fills the table keep nothing (no count is
      // above 100 yet); the long run then raises the counts of the run's
      // strings, and the random bytes at the end bring a prune that keeps them.
      {"12 bits pruning", Settings{true, 12, 100, 0, 1, -5}, join({runs, random_bytes(20000, 9)}),
       [](const Coding& r) { EXPECT_GT(frozen_then_pruned(r.checks), 100000u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Coding packed = encode(c.input, c.settings, {});
    if (c.premise) c.premise(packed);
    // Every call is checked, so the records tell where each code ends.
    const CheckLog& log = packed.checks;
    std::uint64_t longest = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
      if (log[i - 1].table_full) {
        longest = std::max(longest, (log[i].plain_bits - log[i - 1].plain_bits) / 8);
      }
    }
    EXPECT_GE(longest, 256u);
    const Coding restored = decode(packed.bytes, c.settings, {});
    ASSERT_TRUE(restored.bytes == c.input);
    for (const Threads t : kConfigs) expect_as_one_thread(c.input, c.settings, packed, restored, t);
    // Chunks longer than the stretch in which two parses usually meet.
    for (const Threads t : {Threads{3, 70000}, Threads{2, 200000}}) {
      expect_as_one_thread(c.input, c.settings, packed, restored, t);
    }
  }
}

TEST(Parallel, ASharesStringsOutgrowItsRoom) {
  // At 9 bits a frozen run of one byte restores 256 bytes a code, 227 times
  // its packed size: a share of 8 KiB of packed bytes would restore 1.8 MB,
  // more than the room it has (16 chunks, at least 1 MiB). It stops there,
  // and what it did not restore starts the next batch.
  const Bytes input = join({repeated(4000000, 'a'), to_bytes("b")});
  const Settings s{false, 9};
  const Coding packed = encode(input, s, {});
  const Coding restored = decode(packed.bytes, s, {});
  ASSERT_TRUE(restored.bytes == input);
  for (const Threads t : {Threads{2, 8192}, Threads{3, 20000}}) {
    expect_as_one_thread(input, s, packed, restored, t);
  }
}

TEST(Parallel, ChunkBoundariesOnCodeBoundaries) {
  // Low noise fills the table; then the bytes above 127 are coded one byte
  // per code, so every chunk boundary is a code boundary whatever the coder
  // counts chunks from. A pattern of 8 such bytes, learnt whole beforehand
  // and always followed by noise there, is coded 8 bytes per code from an
  // offset that all the chunk sizes divide.
  const std::uint8_t pattern[8] = {0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x87};
  std::mt19937 gen(7);
  for (const int width : {9, 12}) {
    for (const std::uint64_t period : {1u, 8u}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", codes of " + std::to_string(period));
      Bytes input;
      if (period == 8) {
        for (int k = 0; k < 12; ++k) {
          input.insert(input.end(), pattern, pattern + 8);
          input.push_back(static_cast<std::uint8_t>(gen() % 128));
          input.push_back(static_cast<std::uint8_t>(gen() % 128));
        }
      }
      while (input.size() < 6000 || input.size() % 4096 != 0) {
        input.push_back(static_cast<std::uint8_t>(gen() % 128));
      }
      const std::uint64_t start = input.size();
      for (int i = 0; i < 20000; ++i) {
        input.push_back(period == 8 ? pattern[i % 8]
                                    : static_cast<std::uint8_t>(128 + gen() % 128));
      }
      const Settings s{false, width, 0, 0, 1, 0};
      const Coding packed = encode(input, s, {});
      ASSERT_LT(first_full(packed.checks), static_cast<std::int64_t>(start));
      // The encoder reads one byte ahead, so a code that ends at byte k is
      // recorded at k + 1.
      std::size_t stretch = 0;
      for (const CheckRecord& r : packed.checks) {
        const std::uint64_t end = r.plain_bits / 8 - 1;
        if (end > start && end < input.size()) {
          stretch += 1;
          EXPECT_EQ((end - start) % period, 0u) << end;
        }
      }
      EXPECT_GE(stretch, 20000 / period - 1);
      const Coding restored = decode(packed.bytes, s, {});
      ASSERT_TRUE(restored.bytes == input);
      for (const Threads t : {Threads{2, 64}, Threads{3, 512}, Threads{7, 4096}, Threads{3, 8}}) {
        expect_as_one_thread(input, s, packed, restored, t);
      }
    }
  }
}

TEST(Parallel, ChunksOfOneByte) {
  // Less than one code per chunk on both sides; at 12 bits, two chunks of
  // packed bytes may not hold one whole code.
  const Bytes input = join({prose(20000, 8), repeated(5000, 'a'), prose(3000, 9)});
  for (const Settings& s :
       {Settings{false, 9}, Settings{false, 12}, Settings{true, 9, 0, 0, 3, 0}}) {
    SCOPED_TRACE(std::to_string(s.max_width) + (s.adaptive ? " pruning" : " frozen"));
    const Coding packed = encode(input, s, {});
    const Coding restored = decode(packed.bytes, s, {});
    ASSERT_TRUE(restored.bytes == input);
    for (const Threads t : {Threads{2, 1}, Threads{5, 1}}) {
      expect_as_one_thread(input, s, packed, restored, t);
    }
  }
}

TEST(Parallel, InputAndOutputInRandomPieces) {
  // What the coder gathers before it codes must not depend on how the
  // caller hands it over, nor on the room given for the output.
  const Bytes input = join(
      {prose(150000, 10), low_noise(30000, 11), repeated(50000, 'q'), random_bytes(20000, 12)});
  std::uint32_t seed = 1;
  for (const Settings& s :
       {Settings{false, 9}, Settings{false, 16}, Settings{true, 12, 0, 0, 10, -5}}) {
    SCOPED_TRACE("width " + std::to_string(s.max_width) + (s.adaptive ? " pruning" : ""));
    const Coding packed = encode(input, s, {});
    const Coding restored = decode(packed.bytes, s, {});
    ASSERT_TRUE(restored.bytes == input);
    for (const Threads t : {Threads{3, 1000}, Threads{2, 64}}) {
      for (const std::size_t largest : {std::size_t{64}, std::size_t{70000}}) {
        SCOPED_TRACE(label(t) + ", pieces up to " + std::to_string(largest));
        expect_same(encode(input, s, t, Cuts{std::mt19937(seed++), largest}), packed);
        expect_same(decode(packed.bytes, s, t, Cuts{std::mt19937(seed++), largest}), restored);
      }
    }
  }
  // One byte at a time both ways.
  const Bytes small(input.begin(), input.begin() + 20000);
  const Settings s{false, 9};
  const Coding packed = encode(small, s, {});
  const Coding restored = decode(packed.bytes, s, {});
  expect_same(encode(small, s, {3, 64}, Cuts{std::mt19937(0), 1}), packed);
  expect_same(decode(packed.bytes, s, {3, 64}, Cuts{std::mt19937(0), 1}), restored);
}

// Four thread settings, one before each of four calls that give the stream
// in parts (thirds, and a little more before the last).
using Steps = std::array<Threads, 4>;

std::array<std::size_t, 4> parts(std::size_t size) {
  return {size / 3, 2 * size / 3, 2 * size / 3 + size / 20, size};
}

// The stream in four calls with `steps`, the encoder moved before the last
// call; before that, input gathered for a stream that a restart gives up.
// With `at_finish`, the threads change once more before finish().
Coding encode_in_steps(const Bytes& input, const Settings& s, const Steps& steps,
                       std::optional<Threads> at_finish = std::nullopt) {
  Coding c;
  Watch w{&c, std::this_thread::get_id()};
  Encoder encoder;
  encoder.set_threads(steps[0].threads, steps[0].chunk);
  EXPECT_EQ(encoder.start(s), Status::ok);
  Bytes space(input.size() * 17 / 8 + 16);
  OutBuffer out{space.data(), space.size(), 0};
  InBuffer stale{input.data() + 7, input.size() / 10, 0};
  EXPECT_EQ(encoder.compress(stale, out), Status::needs_input);
  encoder.set_observer({watch, &w});
  EXPECT_EQ(encoder.start(s), Status::ok);
  out.pos = 0;
  InBuffer in{input.data(), 0, 0};
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) encoder.set_threads(steps[k].threads, steps[k].chunk);
    if (k == 3) {
      Encoder moved(std::move(encoder));
      encoder = std::move(moved);
    }
    in.size = parts(input.size())[k];
    EXPECT_EQ(encoder.compress(in, out), Status::needs_input) << "call " << k;
  }
  if (at_finish) encoder.set_threads(at_finish->threads, at_finish->chunk);
  c.status = encoder.finish(out);
  c.bytes.assign(space.begin(), space.begin() + static_cast<long>(out.pos));
  c.plain_bits = encoder.plain_bits();
  c.packed_bits = encoder.packed_bits();
  c.prune_attempts = encoder.prune_attempts();
  return c;
}

Coding decode_in_steps(const Bytes& packed, const Settings& s, const Steps& steps,
                       std::size_t plain_size) {
  Coding c;
  Watch w{&c, std::this_thread::get_id()};
  Decoder decoder;
  decoder.set_threads(steps[0].threads, steps[0].chunk);
  EXPECT_EQ(decoder.start(s), Status::ok);
  Bytes space(plain_size + 16);
  OutBuffer out{space.data(), space.size(), 0};
  InBuffer stale{packed.data(), packed.size() / 10, 0};
  EXPECT_EQ(decoder.decompress(stale, out, false), Status::needs_input);
  decoder.set_observer({watch, &w});
  EXPECT_EQ(decoder.start(s), Status::ok);
  out.pos = 0;
  InBuffer in{packed.data(), 0, 0};
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) decoder.set_threads(steps[k].threads, steps[k].chunk);
    if (k == 3) {
      Decoder moved(std::move(decoder));
      decoder = std::move(moved);
    }
    in.size = parts(packed.size())[k];
    c.status = decoder.decompress(in, out, k == 3);
    if (k < 3) {
      EXPECT_EQ(c.status, Status::needs_input) << "call " << k;
    }
  }
  c.bytes.assign(space.begin(), space.begin() + static_cast<long>(out.pos));
  c.bad_code = decoder.bad_code_value();
  c.plain_bits = decoder.plain_bits();
  c.packed_bits = decoder.packed_bits();
  c.prune_attempts = decoder.prune_attempts();
  return c;
}

TEST(Parallel, ThreadsChangedBetweenCallsRestartedAndMoved) {
  // A change of threads or chunk size may come while input is gathered for
  // the threads: what is gathered must be neither lost nor overrun.
  const Bytes input = join({prose(60000, 13), random_bytes(3000, 14), prose(30000, 15)});
  const Steps steps[] = {
      {Threads{4, 1000}, Threads{1, 0}, Threads{3, 64}, Threads{7, 4096}},
      {Threads{3, 64}, Threads{1, 0}, Threads{1, 0}, Threads{1, 0}},  // down to one thread
      {Threads{4, 1000}, Threads{4, 1000}, Threads{7, 4096}, Threads{7, 4096}},  // more room
      {Threads{1, 0}, Threads{5, 300}, Threads{2, 64}, Threads{2, 65}},
  };
  // The third: prunes that keep nothing, so that adaptive batches run.
  for (const Settings& s : {Settings{false, 10}, Settings{true, 10, 0, 0, 10, -5},
                            Settings{true, 10, 4000000000u, 0, 10, 0}}) {
    const Coding packed = encode(input, s, {});
    const Coding restored = decode(packed.bytes, s, {});
    ASSERT_TRUE(restored.bytes == input);
    for (const Steps& t : steps) {
      SCOPED_TRACE(label(t[0]) + "; " + label(t[1]) + "; " + label(t[2]) + "; " + label(t[3]) +
                   (s.adaptive ? "; pruning" : "; frozen"));
      {
        SCOPED_TRACE("compress");
        expect_same(encode_in_steps(input, s, t), packed);
        // Down to one thread with input gathered for the last batch.
        expect_same(encode_in_steps(input, s, t, Threads{1, 0}), packed);
      }
      SCOPED_TRACE("decompress");
      expect_same(decode_in_steps(packed.bytes, s, t, input.size()), restored);
    }
  }
}

// Writes `value` into `width` bits of `packed` from bit `at`, the most
// significant bit first, as the coder packs its codes.
void put_code(Bytes& packed, std::uint64_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) {
    const std::uint64_t bit = at + static_cast<std::uint64_t>(i);
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if ((value >> (width - 1 - i)) & 1u) {
      packed[bit / 8] |= mask;
    } else {
      packed[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

TEST(Parallel, DamagedInputEndsAsOnOneThread) {
  const Bytes text = prose(100000, 16);
  struct Stream {
    const char* what;
    Settings settings;
    Bytes input;
  };
  const Stream streams[] = {
      {"frozen", Settings{false, 12}, Bytes(text.begin(), text.begin() + 60000)},
      {"pruned after a frozen stretch", Settings{true, 12, 0, 0, 10, -5},
       join({text, random_bytes(10000, 17)})},
  };
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.what);
    const Settings& s = stream.settings;
    const Coding reference = encode(stream.input, s, {});
    const Bytes& packed = reference.bytes;
    const std::size_t size = packed.size();

    std::vector<std::pair<std::string, Bytes>> damaged;
    std::vector<std::size_t> cuts = {0,    1,    2,    3,    63,   64,       65,       999,
                                     1000, 1001, 4095, 4096, 4097, size / 2, size - 2, size - 1};
    for (std::size_t k = 1; k < 23; ++k) cuts.push_back(size * k / 23);
    for (const std::size_t n : cuts) {
      damaged.emplace_back("cut to " + std::to_string(n),
                           Bytes(packed.begin(), packed.begin() + n));
    }
    std::mt19937 gen(18);
    Bytes many_flips = packed;
    for (int k = 0; k < 9; ++k) {
      const std::uint64_t bit = gen() % (size * 8);
      Bytes b = packed;
      b[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
      many_flips[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
      damaged.emplace_back("bit " + std::to_string(bit) + " flipped", b);
    }
    damaged.emplace_back("nine bits flipped", many_flips);
    // After the end code nothing is read, not even a whole second stream.
    damaged.emplace_back("noise after the end", join({packed, random_bytes(5000, 19)}));
    damaged.emplace_back("the stream twice", join({packed, packed}));
    damaged.emplace_back("ones after the end", join({packed, Bytes(100, 0xFF)}));
    // 511 is skipped by the numbering, so in a frozen 12-bit table it is no
    // code at all; put it in place of codes spread over the frozen stretch.
    std::vector<std::uint64_t> frozen_ends;
    for (const CheckRecord& r : reference.checks) {
      if (r.table_full && r.kept < 0 && r.width == 12) frozen_ends.push_back(r.packed_bits);
    }
    ASSERT_GT(frozen_ends.size(), 100u);
    for (std::size_t k = 1; k <= 5; ++k) {
      const std::uint64_t end = frozen_ends[frozen_ends.size() * k / 6];
      Bytes b = packed;
      put_code(b, end - 12, 12, 511);
      damaged.emplace_back("511 ending at bit " + std::to_string(end), b);
    }

    for (const auto& [what, bytes] : damaged) {
      SCOPED_TRACE(what);
      const Coding one = decode(bytes, s, {});
      if (what.rfind("511", 0) == 0) {
        EXPECT_EQ(one.status, Status::bad_code);
        EXPECT_EQ(one.bad_code, 511u);
      }
      for (const Threads t : {Threads{2, 64}, Threads{3, 1000}, Threads{7, 4096}}) {
        SCOPED_TRACE(label(t));
        expect_same(decode(bytes, s, t), one);
        if (!s.adaptive) expect_same(decode(bytes, s, t, {}, false), one, false);
      }
    }
    // Cut at every byte just past where the table froze, for the smallest
    // batches: somewhere there the input ends where a batch does.
    const auto frozen_at = std::find_if(reference.checks.begin(), reference.checks.end(),
                                        [](const CheckRecord& r) { return r.table_full; });
    ASSERT_NE(frozen_at, reference.checks.end());
    const std::size_t from = frozen_at->packed_bits / 8;
    for (std::size_t n = from; n < from + 300 && n < size; ++n) {
      SCOPED_TRACE("cut to " + std::to_string(n));
      const Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));
      expect_same(decode(cut, s, {2, 64}), decode(cut, s, {}));
    }
  }
}

TEST(Parallel, CorpusFilesOnSeveralThreads) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found";
  for (const auto& path : files) {
    const Bytes input = read_file(path);
    for (const Settings& s : {Settings{false, 12}, Settings{true, 16, 0, 0, 100, 0}}) {
      SCOPED_TRACE(path.filename().string() + (s.adaptive ? " pruning" : " frozen"));
      const Coding packed = encode(input, s, {});
      const Coding restored = decode(packed.bytes, s, {});
      ASSERT_TRUE(restored.bytes == input);
      expect_as_one_thread(input, s, packed, restored, {4, 4096});
    }
  }
}

}  // namespace
}  // namespace alzw::test
