// Where the decoder leaves in.pos after the end code: the first byte after
// the stream, whatever the pieces the input comes in and the threads, so
// that a caller can read on from there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

struct EndSeen {
  Status status = Status::ok;
  std::size_t stream_end = 0;  // where the decoder says the stream ends
  Bytes trailing;
  std::size_t missing_padding = 0;
  Bytes plain;
};

// Decodes `all` in pieces of `piece` bytes (0: whole); the input ends with
// the last piece.
EndSeen decode_in_pieces(const Bytes& all, const Settings& settings, std::size_t piece,
                         unsigned threads, std::size_t chunk) {
  Decoder decoder;
  decoder.set_threads(threads, chunk);
  EXPECT_EQ(decoder.start(settings), Status::ok);
  EndSeen seen;
  seen.plain.resize(1 << 16);
  OutBuffer out{seen.plain.data(), seen.plain.size(), 0};
  std::size_t offset = 0;
  const std::size_t step = piece == 0 ? all.size() : piece;
  InBuffer in{all.data(), std::min(step, all.size()), 0};
  for (;;) {
    const bool ended = offset + in.size == all.size();
    const Status status = decoder.decompress(in, out, ended);
    if (status == Status::needs_output) {
      seen.plain.resize(2 * seen.plain.size());
      out.dst = seen.plain.data();
      out.size = seen.plain.size();
    } else if (status == Status::needs_input) {
      EXPECT_EQ(in.pos, in.size);
      offset += in.size;
      in = InBuffer{all.data() + offset, std::min(step, all.size() - offset), 0};
    } else {
      seen.status = status;
      break;
    }
  }
  seen.plain.resize(out.pos);
  const auto trailing = decoder.trailing();
  seen.trailing.assign(trailing.begin(), trailing.end());
  seen.missing_padding = decoder.missing_padding();
  seen.stream_end = offset + in.pos - trailing.size();
  return seen;
}

struct Threads {
  unsigned threads;
  std::size_t chunk;
};

// Every piece size, with 0, 1 and 100 bytes after the stream.
void expect_exact_ends(const Bytes& plain, const Settings& settings,
                       std::initializer_list<Threads> thread_cases) {
  const Bytes packed = encode_bytes(plain, settings, false).packed;
  const Bytes after = random_bytes(100, 4);
  for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
    Bytes all = packed;
    all.insert(all.end(), after.begin(), after.begin() + static_cast<std::ptrdiff_t>(extra));
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{0}}) {
      for (const Threads t : thread_cases) {
        const EndSeen seen = decode_in_pieces(all, settings, piece, t.threads, t.chunk);
        const std::string what = "adaptive " + std::to_string(settings.adaptive) + " width " +
                                 std::to_string(settings.max_width) + " extra " +
                                 std::to_string(extra) + " piece " + std::to_string(piece) +
                                 " threads " + std::to_string(t.threads) + " chunk " +
                                 std::to_string(t.chunk);
        ASSERT_EQ(seen.status, Status::end_of_stream) << what;
        EXPECT_EQ(seen.stream_end, packed.size()) << what;
        EXPECT_EQ(seen.missing_padding, 0u) << what;
        EXPECT_TRUE(std::equal(seen.trailing.begin(), seen.trailing.end(),
                               all.begin() + static_cast<std::ptrdiff_t>(packed.size())))
            << what;
        EXPECT_TRUE(seen.plain == plain) << what;
      }
    }
  }
}

TEST(StreamEnd, InPosLandsRightAfterTheStreamForAnyPiecesAndThreads) {
  // Random bytes between the prose fill a 16-bit table, so that the batches
  // take over at every width.
  Bytes plain = prose(60000, 1);
  const Bytes noise = random_bytes(90000, 2);
  plain.insert(plain.end(), noise.begin(), noise.end());
  const Bytes tail_text = prose(30000, 3);
  plain.insert(plain.end(), tail_text.begin(), tail_text.end());
  for (const bool adaptive : {false, true}) {
    for (const int width : {9, 12, 16}) {
      Settings settings;
      settings.adaptive = adaptive;
      settings.max_width = width;
      expect_exact_ends(plain, settings, {{1, 0}, {4, 1000}, {4, 0}});
    }
  }
}

TEST(StreamEnd, AnEndCodeLeftOverByAShareThatRanOutOfRoom) {
  // A frozen run restores 256 bytes a code at 9 bits: the last batch's
  // share fills its room, and the end code is read one code at a time.
  Bytes plain = repeated(4000000, 'a');
  plain.push_back('b');
  expect_exact_ends(plain, Settings{false, 9}, {{4, 8192}});
}

TEST(StreamEnd, AStreamCutInsideItsPaddingEndsAtTheInputsEnd) {
  // A stream whose last byte holds only padding: without that byte it is
  // whole all the same, and ends where the input does, lacking that byte.
  EncodeResult packed;
  Bytes plain;
  for (std::uint32_t seed = 1; seed < 64; ++seed) {
    plain = prose(3000 + seed, seed);
    packed = encode_bytes(plain, Settings{}, false);
    if (packed.packed_bits <= 8 * (packed.packed.size() - 1)) break;
  }
  ASSERT_LE(packed.packed_bits, 8 * (packed.packed.size() - 1));
  Bytes cut = packed.packed;
  cut.pop_back();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{0}}) {
    const EndSeen seen = decode_in_pieces(cut, Settings{}, piece, 1, 0);
    EXPECT_EQ(seen.status, Status::end_of_stream);
    EXPECT_EQ(seen.stream_end, cut.size());
    EXPECT_EQ(seen.missing_padding, 1u);
    EXPECT_TRUE(seen.plain == plain);
  }
}

TEST(StreamEnd, OneShotDecompressSaysWhenBytesFollowTheStream) {
  const Bytes plain = prose(5000, 5);
  const Settings settings;
  const Bytes packed = encode_bytes(plain, settings, false).packed;
  Bytes restored;
  EXPECT_EQ(decompress(packed, settings, restored), Status::end_of_stream);
  EXPECT_EQ(restored, plain);
  for (const std::size_t extra : {1, 100}) {
    Bytes all = packed;
    all.resize(packed.size() + extra, 0);
    EXPECT_EQ(decompress(all, settings, restored), Status::trailing_data) << extra;
    EXPECT_EQ(restored, plain) << extra;
  }
}

}  // namespace
}  // namespace alzw::test
