// The library as a caller sees it through alzw.h alone: streaming over any
// cut of the buffers, several coders at once, the settings' statuses and
// running out of memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <span>
#include <thread>

#include "alzw/alzw.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

// Piece sizes: one byte at a time with `largest` 1, else mostly small pieces
// and now and then a large one.
struct Cuts {
  std::mt19937 rng;
  std::size_t largest;
  std::size_t next() {
    if (largest == 1) return 1;
    // Three draws in four give 1 to 7 bytes, the fourth 1 to `largest`. With `largest` 64, a draw
    // of 10 for the second number gives 1 + 10 % 64 = 11.
    return rng() % 4 != 0 ? 1 + rng() % 7 : 1 + rng() % largest;
  }
};

Bytes compress_in_pieces(const Bytes& input, const Settings& s, Cuts& cuts) {
  Encoder encoder;
  EXPECT_EQ(encoder.start(s), Status::ok);
  Bytes packed;
  // Seven bytes beyond `largest` make room for the small pieces too, which may be longer than
  // `largest` when that is below 7.
  Bytes space(cuts.largest + 7);
  std::size_t taken = 0;
  // Repeats one call, with a fresh output piece over the same space each time, until the status is
  // something other than needs_output. The bytes are appended before the status is looked at, so
  // the last, partly filled piece is kept as well.
  const auto drain = [&](auto call) {
    for (;;) {
      OutBuffer out{space.data(), std::min(cuts.next(), space.size()), 0};
      const Status status = call(out);
      packed.insert(packed.end(), space.begin(), space.begin() + static_cast<long>(out.pos));
      if (status != Status::needs_output) return status;
    }
  };
  while (taken < input.size()) {
    const std::size_t n = std::min(cuts.next(), input.size() - taken);
    InBuffer in{input.data() + taken, n, 0};
    // `in` is captured by reference, so its pos carries over from call to call and the encoder
    // goes on where the last full output piece stopped it.
    EXPECT_EQ(drain([&](OutBuffer& out) { return encoder.compress(in, out); }),
              Status::needs_input);
    EXPECT_EQ(in.pos, n);
    taken += n;
  }
  // The end of the stream may need several small output pieces too, so finish goes through the
  // same loop; ok, unlike needs_output, says that nothing is left to write.
  EXPECT_EQ(drain([&](OutBuffer& out) { return encoder.finish(out); }), Status::ok);
  return packed;
}

DecodeResult decompress_in_pieces(const Bytes& packed, const Settings& s, Cuts& cuts) {
  Decoder decoder;
  EXPECT_EQ(decoder.start(s), Status::ok);
  DecodeResult result;
  Bytes space(cuts.largest + 7);
  std::size_t given = 0;
  for (;;) {
    // This is 0 once everything has been given, and from the start for an empty packed stream,
    // which is then decoded by a call with no input and `ended` true.
    const std::size_t n = std::min(cuts.next(), packed.size() - given);
    // The decoder is told of the end in the same call that brings the last piece, not in one after
    // it.
    const bool ended = given + n == packed.size();
    InBuffer in{packed.data() + given, n, 0};
    Status status;
    do {
      OutBuffer out{space.data(), std::min(cuts.next(), space.size()), 0};
      status = decoder.decompress(in, out, ended);
      result.plain.insert(result.plain.end(), space.begin(),
                          space.begin() + static_cast<long>(out.pos));
    } while (status == Status::needs_output);
    // Advances by what the decoder took, which may be less than the piece when the stream ends or
    // is refused inside it.
    given += in.pos;
    if (status != Status::needs_input) {
      result.status = status;
      result.bad_code = decoder.bad_code_value();
      return result;
    }
    // A decoder told that nothing follows has to settle on an ending, so asking for more input is
    // right only while `ended` is false.
    EXPECT_FALSE(ended);
    EXPECT_EQ(in.pos, n);
  }
}

// Text, a long run (long strings, copied from the window), noise, text again.
Bytes mixed_input() {
  Bytes input;
  for (const auto& path : corpus_files()) {
    const Bytes text = read_file(path);
    // At most 40000 bytes of a file are taken, and the loop stops once more than 60000 are
    // gathered, so two long files give 80000. Without a corpus the run, the noise and the phrases
    // still make up an input.
    input.insert(input.end(), text.begin(), text.begin() + std::min<long>(40000, text.size()));
    if (input.size() > 60000) break;
  }
  const Bytes noise = random_bytes(30000, 4);
  input.insert(input.end(), 100000, 'z');
  input.insert(input.end(), noise.begin(), noise.end());
  const std::string words = "the table code width prune of and bits to string ";
  // Each round drops the first i % 20 bytes of the 49-byte phrase, so the pieces run from 49 down
  // to 30 bytes and the phrase's repeats do not line up. Twenty rounds add 790 bytes, the 800
  // rounds 31600.
  for (int i = 0; i < 800; ++i) input.insert(input.end(), words.begin() + i % 20, words.end());
  return input;
}

TEST(Streaming, AnyCutOfTheBuffersGivesTheBytesOfOneCall) {
  const Bytes input = mixed_input();
  std::uint32_t seed = 1;
  for (int width = 9; width <= 16; ++width) {
    // The second settings check for a prune as often as the interval allows, 1 being its smallest
    // value, so restarts of calls also fall around prunes.
    for (const Settings& s : {Settings{false, width}, Settings{true, width, 0, 0, 1, 1}}) {
      SCOPED_TRACE("width " + std::to_string(width) + (s.adaptive ? " pruning" : ""));
      const EncodeResult whole = encode_bytes(input, s, false);
      ASSERT_EQ(whole.status, Status::ok);
      for (std::size_t largest : {std::size_t{64}, std::size_t{70000}}) {
        // Eight widths, two settings and two sizes use the seeds 1 to 32, one each, so a failure
        // comes back with the same cuts. The generator runs on from the encoder to the decoder,
        // which therefore gets other cuts.
        Cuts cuts{std::mt19937(seed++), largest};
        EXPECT_TRUE(compress_in_pieces(input, s, cuts) == whole.packed) << largest;
        const DecodeResult restored = decompress_in_pieces(whole.packed, s, cuts);
        EXPECT_EQ(restored.status, Status::end_of_stream);
        EXPECT_TRUE(restored.plain == input) << largest;
      }
    }
  }
}

TEST(Streaming, OneByteAtATimeBothWays) {
  Bytes input = mixed_input();
  // With pieces of one byte the number of calls grows with the sizes of both streams, so only the
  // first 30000 of the more than 160000 bytes are coded.
  input.resize(30000);
  for (const Settings& s : {Settings{false, 9}, Settings{true, 12, 0, 0, 1, 1}}) {
    const EncodeResult whole = encode_bytes(input, s, false);
    // The seed has no effect here: with `largest` 1, next() returns before it draws a number.
    Cuts cuts{std::mt19937(0), 1};
    EXPECT_TRUE(compress_in_pieces(input, s, cuts) == whole.packed);
    const DecodeResult restored = decompress_in_pieces(whole.packed, s, cuts);
    EXPECT_EQ(restored.status, Status::end_of_stream);
    EXPECT_TRUE(restored.plain == input);
  }
}

TEST(Streaming, DamagedInputEndsAlikeInPiecesAndInOneCall) {
  // Cut, flipped and random packed files: the same bytes restored, the same
  // ending and the same refused code however the buffers are cut.
  const Settings s{true, 10, 0, 0, 1, 1};
  const Bytes packed = encode_bytes(mixed_input(), s, false).packed;
  std::vector<Bytes> damaged = {
      Bytes(packed.begin(), packed.begin() + 5000), random_bytes(900, 3), {}};
  for (std::uint64_t bit : {77u, 5000u, 40001u}) {
    Bytes b = packed;
    // Bits are counted from the top of each byte: bit 77 is in byte 9 with mask 0x80 >> 5 = 0x04,
    // and bit 40001 is in byte 5000 with mask 0x40.
    b[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    damaged.push_back(b);
  }
  std::uint32_t seed = 50;
  for (const Bytes& d : damaged) {
    // The result of the single call is the measure. Which ending a given damage leads to is left
    // open; the pieces only have to reach the same one.
    const DecodeResult one = decode_bytes(d, s, false);
    for (std::size_t largest : {std::size_t{1}, std::size_t{100}}) {
      Cuts cuts{std::mt19937(seed++), largest};
      const DecodeResult pieces = decompress_in_pieces(d, s, cuts);
      EXPECT_EQ(pieces.status, one.status) << d.size();
      EXPECT_EQ(pieces.bad_code, one.bad_code) << d.size();
      EXPECT_TRUE(pieces.plain == one.plain) << d.size();
    }
  }
}

TEST(Streaming, OneShotCallsAndCallsOutOfOrder) {
  const Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  Bytes packed;
  EXPECT_EQ(compress(input, Settings{false}, packed), Status::ok);
  EXPECT_EQ(packed, encode_bytes(input, Settings{false}).packed);
  Bytes restored;
  EXPECT_EQ(decompress(packed, Settings{false}, restored), Status::end_of_stream);
  EXPECT_EQ(restored, input);
  std::uint32_t refused = 0;
  // The bits are 1001 0110 0000 0000, and the first nine, 100101100, are 300: above the byte
  // values, at a point where no string has been entered yet.
  const Bytes bad = {0x96, 0x00};  // 300 as the first code
  EXPECT_EQ(decompress(bad, Settings{false, 9}, restored, &refused), Status::bad_code);
  EXPECT_EQ(refused, 300u);

  Encoder encoder;
  std::uint8_t space[16];
  // The same `out` serves the calls below up to the comparison of its bytes, so that comparison
  // also shows that the two refused calls wrote nothing.
  OutBuffer out{space, sizeof space, 0};
  InBuffer in{input.data(), input.size(), 0};
  EXPECT_EQ(encoder.compress(in, out), Status::not_started);
  EXPECT_EQ(encoder.finish(out), Status::not_started);
  ASSERT_EQ(encoder.start(Settings{}), Status::ok);
  EXPECT_EQ(encoder.finish(out), Status::ok);  // an empty stream
  // An empty stream is 18 one bits, as many as two nine-bit codes of 511, with six zeros filling
  // the third byte: 0xC0 is 11000000.
  EXPECT_EQ(Bytes(space, space + out.pos), (Bytes{0xFF, 0xFF, 0xC0}));
  EXPECT_EQ(encoder.compress(in, out), Status::not_started);  // finished
  Encoder moved = std::move(encoder);
  // Once finished, the encoder refuses more input but accepts another finish. An encoder that was
  // not started would answer not_started, so the ok shows that the state went along with the move.
  EXPECT_EQ(moved.finish(out), Status::ok);
  Decoder decoder;
  EXPECT_EQ(decoder.decompress(in, out, true), Status::not_started);
}

// One encoder and one decoder restarted for stream after stream (widths up
// and down, with and without prunes, some left unfinished or damaged)
// code each exactly as fresh ones do: a restart clears all an earlier
// stream left in the tables it keeps.
TEST(Streaming, ARestartedCoderCodesEachStreamAsAFreshOne) {
  const Bytes text = prose(300000, 7);
  const Bytes noise = random_bytes(5000, 8);
  struct Case {
    Settings settings;
    Bytes input;
    bool abandon;  // stop coding halfway, then restart
  } cases[] = {
      {Settings{true, 9, 0, 0, 1, 1}, text, false},  // prunes at every check
      {Settings{false, 16}, text, false},            // fills the widest table
      {Settings{true, 16, 0, 0, 100, 0}, to_bytes("TOBEORNOT"), false},
      {Settings{false, 16}, noise, true},
      {Settings{true, 16, 2, 10, 5, 3}, text, false},
      {Settings{false, 12}, Bytes{}, false},
      {Settings{true, 12}, text, true},
      {Settings{true, 12}, Bytes(text.begin(), text.begin() + 7000), false},
      {Settings{false, 9}, noise, false},
      {Settings{true, 18, 0, 0, 100, 0}, text, false},  // wide tables, kept and cleared
      {Settings{false, 20}, text, false},
      {Settings{true, 17, 0, 0, 100, 0}, text, true},
  };
  // Both coders live outside the loop, so the order of the cases matters: each one starts on
  // tables left by the case before it, such as a short text right after the widest narrow table
  // was filled.
  Encoder encoder;
  Decoder decoder;
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.settings.max_width) + "/" +
                              std::to_string(c.input.size()) + (c.settings.adaptive ? " TAK" : "");
    const Bytes fresh = encode_bytes(c.input, c.settings, false).packed;
    // The room is sized by compress_bound, so one compress and one finish have to be enough;
    // needs_output from either would fail the test.
    Bytes packed(compress_bound(c.input.size(), c.settings));
    ASSERT_EQ(encoder.start(c.settings), Status::ok);
    InBuffer in{c.input.data(), c.abandon ? c.input.size() / 2 : c.input.size(), 0};
    OutBuffer out{packed.data(), packed.size(), 0};
    ASSERT_EQ(encoder.compress(in, out), Status::needs_input) << where;
    // The decoder is skipped as well, so in the next case it follows on from the last stream that
    // was finished.
    if (c.abandon) continue;  // the next start drops it
    ASSERT_EQ(encoder.finish(out), Status::ok) << where;
    packed.resize(out.pos);
    EXPECT_TRUE(packed == fresh) << where;

    for (const bool whole : {false, true}) {
      // One byte more than the plain size, so that a decoder writing too much shows up in the
      // comparison below and an empty stream still has a buffer.
      Bytes plain(c.input.size() + 1);
      ASSERT_EQ(decoder.start(c.settings), Status::ok);
      // A damaged copy first, left at its bad code, then the stream itself.
      Bytes given = packed;
      // Inverts the middle byte in the first round only. Packed streams of 40 bytes or fewer, like
      // those of the empty input and TOBEORNOT, are decoded undamaged in both rounds.
      if (!whole && given.size() > 40) given[given.size() / 2] ^= 0xFF;
      InBuffer from{given.data(), given.size(), 0};
      OutBuffer to{plain.data(), plain.size(), 0};
      const Status status = decoder.decompress(from, to, true);
      // The first round exists only to leave its traces in the decoder, so its result is not
      // looked at.
      if (!whole) continue;
      EXPECT_EQ(status, Status::end_of_stream) << where;
      plain.resize(to.pos);
      EXPECT_TRUE(plain == c.input) << where;
      // Encoder and decoder have to prune at the same points to keep their tables alike, so their
      // counts must match. The encoder has not been restarted since it coded this case.
      EXPECT_EQ(decoder.prune_attempts(), encoder.prune_attempts()) << where;
    }
  }
}

// validate() keeps the nine-argument program's widths 9..16; the coders
// take what validate_wide() takes, 9..24.
TEST(Settings, ValidateGivesOneStatusPerFault) {
  struct Case {
    Settings settings;
    Status narrow;
    Status wide;
  };
  // The width is judged before the interval, and the interval only in adaptive mode. An adaptive
  // width of 20 with interval 0 thus fails narrowly for its width and widely for its interval,
  // while the last row passes with an interval of INT32_MIN.
  const Case cases[] = {
      {Settings{}, Status::ok, Status::ok},
      {Settings{true, 8}, Status::bad_max_width, Status::bad_max_width},
      {Settings{true, 17}, Status::bad_max_width, Status::ok},
      {Settings{false, 24}, Status::bad_max_width, Status::ok},
      {Settings{true, 25}, Status::bad_max_width, Status::bad_max_width},
      {Settings{true, 12, 0, 0, 0}, Status::bad_check_interval, Status::bad_check_interval},
      {Settings{true, 30, 0, 0, 0}, Status::bad_max_width, Status::bad_max_width},  // width first
      {Settings{true, 20, 0, 0, 0}, Status::bad_max_width, Status::bad_check_interval},
      {Settings{false, 9, 0xFFFFFFFFu, -4, INT32_MIN, INT32_MIN}, Status::ok, Status::ok},
  };
  for (const auto& [s, narrow, wide] : cases) {
    EXPECT_EQ(s.validate(), narrow) << s.max_width << " " << s.check_interval;
    EXPECT_EQ(s.validate_wide(), wide) << s.max_width << " " << s.check_interval;
    Encoder encoder;
    // Starting follows the wide check: an adaptive width of 17 is refused by validate() and still
    // starts both coders.
    EXPECT_EQ(encoder.start(s), wide);
    Decoder decoder;
    EXPECT_EQ(decoder.start(s), wide);
  }
  // Walks the statuses by number from 0 up to not_started, so a status numbered after that one
  // would not be covered here.
  for (int i = 0; i <= static_cast<int>(Status::not_started); ++i) {
    EXPECT_NE(describe(static_cast<Status>(i)), nullptr);
  }
}

// One status serves the stream, the frame and .Z files; the few they share
// are described as what failed in each, and in none a text of another's.
TEST(Status, DescriptionsNameWhatFailed) {
  struct Case {
    Status status;
    Source source;
    const char* text;
  };
  const Case cases[] = {
      {Status::trailing_data, Source::stream, "bytes follow the end of the packed stream"},
      {Status::trailing_data, Source::frame, "trailing data after the end of the frame"},
      {Status::cut_short, Source::stream, "the packed stream ends before its end code"},
      {Status::cut_short, Source::frame, "unexpected end of file: the frame is cut short"},
      {Status::cut_short, Source::z_file, "unexpected end of file: the .Z data is cut short"},
      {Status::bad_code, Source::stream, "a code that no encoder writes there"},
      {Status::bad_code, Source::z_file, "damaged .Z data: a code beyond the string table"},
      {Status::bad_block, Source::frame, "damaged block"},
      {Status::no_memory, Source::z_file, "out of memory"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(describe(c.status, c.source), c.text) << static_cast<int>(c.status);
  }
  // Without a source, a text true of each.
  EXPECT_STREQ(describe(Status::trailing_data),
               "bytes follow the end of the packed stream or frame");
  EXPECT_STREQ(describe(Status::bad_block), "damaged block");
  EXPECT_STREQ(describe(static_cast<Status>(10)), "unknown status");  // C's own, not C++'s
}

TEST(Threads, CodersOnSeveralThreadsGiveTheResultsOfOne) {
  const Bytes input = mixed_input();
  const std::vector<Settings> settings = {
      Settings{false, 9},  Settings{true, 9, 0, 0, 1, 1},    Settings{true, 12},
      Settings{false, 16}, Settings{true, 16, 2, 10, 3, -2}, Settings{true, 13, 0, 8, 1, 5}};
  std::vector<Bytes> expected;
  // The expected streams are made on this thread before the others start; from then on they are
  // only read, like the input and the settings.
  for (const Settings& s : settings) expected.push_back(encode_bytes(input, s, false).packed);

  // One int for each of the 12 threads. Each thread writes only its own element, which needs no
  // lock; a vector<bool> would pack neighbours into shared words and race.
  std::vector<int> good(settings.size() * 2, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < good.size(); ++t) {
    // `t` is copied because the loop goes on changing it. What is captured by reference outlives
    // the threads, since they are joined before this scope ends.
    threads.emplace_back([&, t] {
      // Threads t and t + 6 take the same settings, so coders with equal and with different
      // settings run side by side: threads 2 and 8 both use the adaptive 12-bit ones.
      const std::size_t k = t % settings.size();
      CheckLog checks;
      for (int round = 0; round < 2; ++round) {
        const EncodeResult packed = encode_bytes(input, settings[k]);
        const DecodeResult restored = decode_bytes(packed.packed, settings[k]);
        if (packed.packed == expected[k] && restored.status == Status::end_of_stream &&
            restored.plain == input && restored.checks.size() == packed.checks.size()) {
          good[t] += 1;
        }
      }
    });
  }
  // The counts may be read only after the joins, which make the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < good.size(); ++t) EXPECT_EQ(good[t], 2) << "thread " << t;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSanitizer = true;  // ThreadSanitizer reserves as much
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(OutOfMemory, StartReturnsNoMemoryAndTheCoderRecovers) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
  // A process of its own, so that no heap left by other tests serves the
  // allocations; it exits with one bit per broken promise.
  const ProgramResult r = run_program({}, "/dev/null", ALZW_OOM_PROBE);
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(OutOfMemory, DecoderMemoryIsWhatAStartAllocates) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
  // The same probe as above, with an argument that selects its check of the decoder's memory.
  const ProgramResult r = run_program({"decoder_memory"}, "/dev/null", ALZW_OOM_PROBE);
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// A size query walks the headers and a restore holds the output once: three
// 64 MiB blocks of zeros restore in an address space with no room for a copy.
TEST(OutOfMemory, OneShotRestoreHoldsTheOutputOnce) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
  const ProgramResult r = run_program({}, "/dev/null", ALZW_ONE_SHOT_PROBE);
  if (r.exit_status == 77) GTEST_SKIP() << "the address space cannot be limited here";
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

// Room sized from the headers is reserved, and touched only as blocks
// really restore: 2 GiB claimed by damaged blocks costs one block's memory.
TEST(OutOfMemory, OneShotRestoreTouchesOnlyWhatRestores) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer counts its own shadow memory";
  const ProgramResult r = run_program({"false_sizes"}, "/dev/null", ALZW_ONE_SHOT_PROBE);
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(OutOfMemory, SmallStreamsStartSmallTablesAtEveryWidth) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
  const ProgramResult r = run_program({"sized_starts"}, "/dev/null", ALZW_OOM_PROBE);
  EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(OutOfMemory, TheProgramSaysSoAndExitsOne) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
  // The program under rising limits on its address space: too low it cannot
  // start, then the 16-bit table does not fit, then the run succeeds.
  ScratchDir dir;
  write_file(dir / "in", to_bytes("TOBEORNOTTOBEORTOBEORNOT"));
  const Bytes packed =
      encode_bytes(to_bytes("TOBEORNOTTOBEORTOBEORNOT"), Settings{true, 16}).packed;
  write_file(dir / "packed", packed);
  const std::string in = (dir / "in").string();
  struct Run {
    const char* mode;
    std::string input, message;
  };
  // Compressing names the input before its message and decompressing does not, so each mode is
  // compared with its own text.
  const Run runs[] = {{"c", in, in + " Fatal error allocating table space!\n"},
                      {"d", (dir / "packed").string(), "Fatal error allocating table space!\n"}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.mode);
    bool refused = false;
    bool succeeded = false;
    // Limits of 512, 640, 768 KiB and so on are tried up to 256 MiB, ending at the first run that
    // succeeds. Rising in small steps finds the range between starting and fitting the table
    // without knowing it beforehand.
    for (int kib = 512; kib <= 256 * 1024 && !succeeded; kib += 128) {
      const std::string out = (dir / "out").string();
      // After -c and the script, sh takes the remaining arguments as $0, $1 and $2: the program,
      // the input and the output. The quotes keep paths with spaces whole, and exec puts the
      // program in the shell's place under the same limit, so its exit status is the one returned.
      const ProgramResult r = run_program({"-c",
                                           "ulimit -v " + std::to_string(kib) + " && exec \"$0\" " +
                                               run.mode + " TAK 16 0 0 10 0 \"$1\" \"$2\"",
                                           ALZW_PROGRAM, run.input, out},
                                          "/dev/null", "/bin/sh");
      if (r.exit_status == 0) succeeded = true;
      // Under lower limits the program may fail to load and end in other ways; only exit 1 with
      // exactly this message counts as a refusal.
      if (r.exit_status == 1 && r.out == run.message) {
        refused = true;
        if (run.mode[0] == 'c') {
          EXPECT_FALSE(std::filesystem::exists(out)) << kib;
        }
      }
      // Clears the name for the next limit, so that a file found there comes from that run.
      // Removing a name that does not exist is no error.
      std::filesystem::remove(out);
    }
    // Both have to be seen: a success alone would mean that no limit tried was one where the
    // program starts but its table does not fit.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(succeeded);
  }
}

}  // namespace
}  // namespace alzw::test
