// Round trips over real files and over inputs that fill the table, and
// packed files cut short at every length.

#include <gtest/gtest.h>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

void expect_round_trip(const Bytes& input, const Settings& s, const std::string& what) {
  const EncodeResult packed = encode_bytes(input, s);
  const DecodeResult restored = decode_bytes(packed.packed, s);
  EXPECT_EQ(restored.status, Status::end_of_stream) << what;
  EXPECT_TRUE(restored.plain == input)
      << what << ": restored " << restored.plain.size() << " of " << input.size() << " bytes";
  EXPECT_EQ(restored.plain_bits, packed.plain_bits) << what;
}

TEST(RoundTrip, CorpusAtEveryWidth) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << ALZW_CORPUS_DIR;
  for (const auto& path : files) {
    const Bytes input = read_file(path);
    for (int width = 9; width <= 16; ++width) {
      Settings s{false};
      s.max_width = width;
      expect_round_trip(input, s, path.filename().string() + " at " + std::to_string(width));
    }
  }
}

TEST(RoundTrip, InputsThatFillTheTable) {
  Bytes phases = to_bytes(std::string(3000, 'q'));
  const Bytes noise = random_bytes(30000, 3);
  phases.insert(phases.end(), noise.begin(), noise.end());
  const std::pair<const char*, Bytes> inputs[] = {
      {"one byte repeated", repeated(400000, 0)},
      {"random bytes", random_bytes(300000, 1)},
      {"run then noise", phases},
  };
  for (const auto& [name, input] : inputs) {
    for (int width : {9, 12, 16}) {
      Settings s{false};
      s.max_width = width;
      expect_round_trip(input, s, std::string(name) + " at " + std::to_string(width));
    }
  }
}

TEST(RoundTrip, CutShortAtEveryLengthEndsCleanly) {
  // Past the end the reader supplies ones, so every prefix ends at an
  // all-ones code. The bytes restored match the input but for the string of
  // the one code that mixes real bits with those ones (or that code is
  // refused, being one no encoder writes there), and only a file that still
  // holds its whole end code counts as complete.
  const Bytes input = to_bytes(
      "It was the best of times, it was the worst of times, it was the age of wisdom, "
      "it was the age of foolishness, it was the epoch of belief, it was the epoch of "
      "incredulity, it was the season of Light, it was the season of Darkness.");
  const Settings s{false};
  const Bytes packed = encode_bytes(input, s).packed;
  for (std::size_t len = 0; len < packed.size(); ++len) {
    const DecodeResult r = decode_bytes(Bytes(packed.begin(), packed.begin() + len), s);
    const std::size_t sure = r.plain.size() > 32 ? r.plain.size() - 32 : 0;
    ASSERT_LE(sure, input.size()) << len;
    EXPECT_TRUE(
        std::equal(r.plain.begin(), r.plain.begin() + static_cast<long>(sure), input.begin()))
        << len;
    if (r.status == Status::end_of_stream) {
      EXPECT_EQ(r.plain, input) << len;
    }
    // Dropping more than the padding loses the end code; every code before
    // the cut is the encoder's own, so the cut is all that can be reported.
    if (len + 2 < packed.size()) {
      EXPECT_EQ(r.status, Status::cut_short) << len;
    }
  }
}

}  // namespace
}  // namespace alzw::test
