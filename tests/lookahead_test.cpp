// The lookahead encoder (codec/lookahead.h): its streams restored by the
// ordinary decoder over the corpus at 16 to 24 bits in both modes and over
// inputs that fill and prune the table, its bytes where it has no reason
// to differ from the encoder's, and frames written with it.

#include "codec/lookahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpers.h"
#include "tests/reference_stream.h"

namespace alzw::test {
namespace {

// Coded into a room no stream of `input` outgrows: a code of at most 24
// bits for each byte, and the end's three codes.
Bytes lookahead_with(LookaheadEncoder& encoder, const Bytes& input, const Settings& s) {
  Bytes packed(3 * input.size() + 16);
  OutBuffer out{packed.data(), packed.size(), 0};
  EXPECT_EQ(encoder.encode(input, s, out), Status::ok);
  packed.resize(out.pos);
  return packed;
}

Bytes lookahead(const Bytes& input, const Settings& s) {
  LookaheadEncoder encoder;
  return lookahead_with(encoder, input, s);
}

// The choice as doc/LIBRARY.md states it, written here without adaptive
// mode, where the checks decide nothing: every candidate walked, on the
// plain table and stream of tests/reference_stream.h.
struct ReferenceLookahead {
  explicit ReferenceLookahead(int widest) : stream(widest) {}

  ReferenceStream stream;

  // The codes of the prefixes of the longest match at `at`, shortest first.
  std::vector<std::uint32_t> match(const Bytes& input, std::size_t at) const {
    std::vector<std::uint32_t> codes{input[at]};
    for (std::size_t i = at + 1; i < input.size(); ++i) {
      const std::int64_t found = stream.find(codes.back(), input[i]);
      if (found < 0) break;
      codes.push_back(static_cast<std::uint32_t>(found));
    }
    return codes;
  }

  Bytes encode(const Bytes& input) {
    const std::uint32_t last_code = ReferenceStream::ones(stream.max_width) - 1;
    std::uint32_t final_code = ReferenceStream::ones(9);  // an empty input's END
    for (std::size_t at = 0; at < input.size();) {
      const std::vector<std::uint32_t> codes = match(input, at);
      const std::size_t longest = codes.size();
      if (at + longest == input.size()) {
        final_code = codes.back();
        break;
      }
      std::size_t length = longest;
      if (longest > 1) {
        const bool frozen = stream.next_free > last_code;
        std::size_t best_reach = longest + match(input, at + longest).size() + (frozen ? 0 : 10);
        const std::size_t lowest = longest > 32 ? longest - 32 : 1;
        for (std::size_t j = longest - 1; j >= lowest; --j) {
          const std::size_t reach = j + match(input, at + j).size();
          if (reach > best_reach) {
            best_reach = reach;
            length = j;
          }
        }
      }
      // A shorter string's entry is a second code for codes[length]: the
      // map keeps the first.
      stream.write(codes[length - 1], input[at + length]);
      at += length;
    }
    return stream.finish(final_code);
  }
};

std::string named(const Settings& s) {
  return std::string(s.adaptive ? "TAK " : "NIE ") + std::to_string(s.max_width) + " " +
         std::to_string(s.keep_threshold) + " " + std::to_string(s.keep_width) + " " +
         std::to_string(s.check_interval) + " " + std::to_string(s.trigger_level);
}

void expect_restored(const Bytes& input, const Settings& s, const std::string& what) {
  const DecodeResult restored = decode_bytes(lookahead(input, s), s, false);
  EXPECT_EQ(restored.status, Status::end_of_stream) << what << " " << named(s);
  EXPECT_TRUE(restored.plain == input) << what << " " << named(s) << ": restored "
                                       << restored.plain.size() << " of " << input.size();
}

// The corpus as one input, so that the tables up to 19 bits fill and prune;
// from 20 bits up none fills, and every width gives the same bytes.
TEST(Lookahead, CorpusRestoresAtEveryWideWidthInBothModes) {
  const Bytes all = corpus_concatenated();
  if (all.empty()) GTEST_SKIP() << "corpus not found at " << ALZW_CORPUS_DIR;
  for (int width : {16, 17, 18, 19, kMaxWidth}) {
    for (bool adaptive : {false, true}) {
      expect_restored(all, Settings{adaptive, width, 0, 0, 10, 0}, "the corpus");
    }
  }
}

// Frozen tables, prunes at every code, and prunes that stop early and leave
// counts for the entries that take those numbers next: a duplicate entry
// made after a shorter string can then be carried, on both sides alike.
TEST(Lookahead, TablesThatFillAndPruneRestore) {
  Bytes mixed = prose(60000, 5);
  const Bytes run = repeated(20000, 'x');
  const Bytes noise = random_bytes(20000, 6);
  mixed.insert(mixed.end(), run.begin(), run.end());
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const Bytes more = prose(60000, 8);
  mixed.insert(mixed.end(), more.begin(), more.end());
  const std::pair<const char*, Bytes> inputs[] = {
      {"prose", prose(200000, 7)},
      {"one byte repeated", repeated(300000, 'a')},
      {"random bytes", random_bytes(60000, 2)},
      {"prose, a run, noise, prose", mixed},
  };
  const Settings settings[] = {
      {false, 9, 0, 0, 10, 0},  {false, 12, 0, 0, 10, 0}, {true, 9, 0, 0, 1, 1},
      {true, 12, 0, 9, 10, 0},  {true, 12, 2, 10, 3, -5}, {true, 12, 0, 0, 10, 0},
      {true, 16, 0, 0, 100, 0}, {true, 16, 1, 12, 1, 1},  {true, 17, 0, 0, 10, 0},
  };
  for (const auto& [name, input] : inputs) {
    for (const Settings& s : settings) expect_restored(input, s, name);
  }
}

// Lines of long repeated fields with short varying values, as in a
// database dump: long matches that a shorter string often lets reach farther.
Bytes records(std::size_t n) {
  static const char* const fields[] = {"<compound id=\"", "\" formula=\"C",          "H", "N",
                                       "O\" weight=\"",   "\" class=\"organic\"/>\n"};
  std::string text;
  std::uint32_t x = 12345;
  while (text.size() < n) {
    for (const char* field : fields) {
      text += field;
      x = x * 1103515245u + 12345u;
      text += std::to_string((x >> 16) % (field[0] == '<' ? 100000 : 40));
    }
  }
  text.resize(n);
  return to_bytes(text);
}

// Frozen tables, growing ones where the margin decides, and matches longer
// than the prefixes tried (the run of one byte).
TEST(Lookahead, PackedBytesAreTheReferenceChoices) {
  Bytes mixed = prose(40000, 21);
  const Bytes run = repeated(30000, 'r');
  mixed.insert(mixed.end(), run.begin(), run.end());
  const Bytes tail = prose(40000, 22);
  mixed.insert(mixed.end(), tail.begin(), tail.end());
  const std::pair<const char*, Bytes> inputs[] = {
      {"prose", prose(150000, 20)},
      {"prose, a run, prose", mixed},
      {"records", records(120000)},
      {"the corpus's first file", corpus_files().empty() ? Bytes{} : read_file(corpus_files()[0])},
  };
  for (const auto& [name, input] : inputs) {
    for (int width : {9, 12, 16, 17}) {
      ReferenceLookahead reference{width};
      EXPECT_TRUE(lookahead(input, Settings{false, width, 0, 0, 10, 0}) == reference.encode(input))
          << name << " at " << width;
    }
  }
}

// A kept encoder empties its index of the last coding's entries, duplicates
// and prunes included, and switches between its index's layouts.
TEST(Lookahead, AKeptEncoderGivesAFreshOnesBytes) {
  const std::pair<Bytes, Settings> codings[] = {
      {prose(150000, 13), {true, 12, 0, 9, 10, 0}},
      {prose(120000, 14), {false, 12, 0, 0, 10, 0}},
      {prose(5000, 15), {true, 12, 0, 0, 10, 0}},
      {random_bytes(30000, 16), {true, 12, 1, 12, 1, 1}},
      {prose(200000, 17), {true, 16, 0, 0, 100, 0}},
      {prose(90000, 18), {true, 12, 0, 0, 10, 0}},
      {repeated(50000, 'z'), {false, 17, 0, 0, 10, 0}},
      {prose(80000, 19), {false, 17, 0, 0, 10, 0}},
  };
  LookaheadEncoder kept;
  for (const auto& [input, s] : codings) {
    EXPECT_TRUE(lookahead_with(kept, input, s) == lookahead(input, s))
        << input.size() << " bytes, " << named(s);
  }
}

// The room decides only whether the stream fits: exactly its bytes take it
// whole, a byte fewer stops the coding (a frame then stores the block), and
// an encoder that stopped, before or after a prune, codes its next input as
// a fresh one does.
TEST(Lookahead, StopsWhereTheRoomEnds) {
  const Bytes input = prose(100000, 23);
  const Bytes next = prose(60000, 24);
  const Settings s{true, 12, 0, 9, 10, 0};
  const Bytes whole = lookahead(input, s);
  LookaheadEncoder kept;
  for (const std::size_t room :
       {whole.size(), whole.size() - 1, whole.size() / 2, std::size_t{0}}) {
    Bytes packed(room);
    OutBuffer out{packed.data(), room, 0};
    const Status status = kept.encode(input, s, out);
    if (room == whole.size()) {
      EXPECT_EQ(status, Status::ok);
      EXPECT_TRUE(packed == whole);
    } else {
      EXPECT_EQ(status, Status::needs_output) << "room " << room;
    }
    EXPECT_TRUE(lookahead_with(kept, next, s) == lookahead(next, s)) << "after room " << room;
  }
}

// Too short for a shorter string to pay while the table grows, these give
// the encoder's bytes: the end, its widths and the empty input as it writes
// them.
TEST(Lookahead, ShortInputsGiveTheEncodersBytes) {
  Bytes bytes255, bytes256;
  for (int b = 0; b < 256; ++b) {
    if (b < 255) bytes255.push_back(static_cast<std::uint8_t>(b));
    bytes256.push_back(static_cast<std::uint8_t>(b));
  }
  const Bytes inputs[] = {{},
                          to_bytes("a"),
                          to_bytes("ab"),
                          to_bytes("aaaaaaa"),
                          to_bytes("TOBEORNOTTOBEORTOBEORNOT"),
                          bytes255,
                          bytes256,
                          prose(3000, 9)};
  for (const Bytes& input : inputs) {
    for (const Settings& s : {Settings{false, 12, 0, 0, 10, 0}, Settings{true, 17, 0, 0, 1, 1}}) {
      EXPECT_TRUE(lookahead(input, s) == encode_bytes(input, s, false).packed)
          << input.size() << " bytes, " << named(s);
    }
  }
}

// Once the table is full a shorter string costs nothing, and the stream of
// a long text gets smaller.
TEST(Lookahead, PacksAFullTableSmaller) {
  const Bytes input = prose(400000, 11);
  const Settings s{false, 12, 0, 0, 10, 0};
  const Bytes packed = lookahead(input, s);
  EXPECT_LT(packed.size(), encode_bytes(input, s, false).packed.size());
}

// The noise's block is stored, its coding stopped where it would not be smaller.
TEST(Lookahead, FramesRestoreAndDoNotDependOnWorkers) {
  Bytes input = prose(300000, 12);
  const Bytes noise = random_bytes(70000, 25);
  input.insert(input.end(), noise.begin(), noise.end());
  for (bool automatic : {false, true}) {
    // Blocks that fill their tables, where the lookahead changes the bytes.
    FrameOptions options;
    options.header.settings = Settings{true, 12, 0, 0, 100, 0};
    options.header.block_size = 64u << 10;
    options.auto_settings = automatic;
    Bytes greedy;
    ASSERT_EQ(compress_frame(input, options, greedy), Status::ok);
    options.lookahead = true;
    Bytes alone, shared;
    ASSERT_EQ(compress_frame(input, options, alone), Status::ok);
    options.workers = 3;
    ASSERT_EQ(compress_frame(input, options, shared), Status::ok);
    EXPECT_TRUE(alone == shared) << "auto " << automatic;
    EXPECT_FALSE(alone == greedy) << "auto " << automatic;
    Bytes restored;
    ASSERT_EQ(decompress_frame(alone, restored), Status::ok);
    EXPECT_TRUE(restored == input) << "auto " << automatic;
  }
}

}  // namespace
}  // namespace alzw::test
