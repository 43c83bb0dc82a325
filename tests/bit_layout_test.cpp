// The bit layout's pieces for the threads: parts packed on their own and
// spliced, a code read at a bit offset, and a reader's bits handed back as
// bytes and taken up again, against one writer or reader doing it all. Each
// bit phase of a byte is met here, where a round trip meets only those its
// input happens to give.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "stream/bit_reader.h"
#include "stream/bit_writer.h"
#include "stream/code_space.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

struct Codes {
  std::vector<std::uint32_t> values;
  int width;
};

Codes random_codes(std::size_t n, int width, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Codes c{{}, width};
  for (std::size_t i = 0; i < n; ++i) c.values.push_back(rng() & all_ones(width));
  return c;
}

// One writer from `start` through every code, its pending bits last.
Bytes pack_all(BitWriter start, const Codes& c, BitWriter& end) {
  Bytes out(c.values.size() * 4 + 16);  // room for codes of up to 24 bits
  std::uint8_t* o = out.data();
  end = start;
  for (const std::uint32_t v : c.values) {
    end.append(v, c.width);
    o += end.store4(o);
  }
  end.store_last(o);
  return out;
}

TEST(BitLayout, PartsSplicedAtEachPhaseAreOneWritersBytes) {
  for (const int width : {9, 12, 16}) {
    for (int phase = 0; phase < 8; ++phase) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(phase) +
                   " bits pending");
      const Codes all = random_codes(300, width, static_cast<std::uint32_t>(17 * width + phase));
      // The pending bits are ones, so that a part's zeros ORed over them show.
      const BitWriter pending{all_ones(phase), phase};
      BitWriter one_end;
      const Bytes one = pack_all(pending, all, one_end);

      // Parts of every length from none to many codes, each packed by a
      // writer of its own, the first one after the pending bits.
      Bytes to(one.size() + 8, 0);
      std::uint64_t bit = 0;
      std::size_t from = 0;
      bool first = true;
      for (const std::size_t n : {0, 1, 2, 3, 5, 8, 13, 21, 40, 207}) {
        const Codes part{{all.values.begin() + from, all.values.begin() + from + n}, width};
        BitWriter part_end;
        const Bytes packed = pack_all(first ? pending : BitWriter::joining_at(bit), part, part_end);
        const std::uint64_t lead = first ? static_cast<std::uint64_t>(phase) : bit % 8;
        // As the encoder does, a part with no codes is left out.
        if (first || n != 0) splice(to.data(), bit, packed.data(), lead + n * width);
        bit += (first ? lead : 0) + n * width;
        from += n;
        first = false;
      }
      ASSERT_EQ(from, all.values.size());
      ASSERT_EQ(bit, static_cast<std::uint64_t>(phase) + 300u * width);
      const std::size_t bytes = static_cast<std::size_t>((bit + 7) / 8);
      EXPECT_TRUE(std::equal(to.begin(), to.begin() + bytes, one.begin()));

      // A writer taken up after the parts goes on as the one writer does.
      BitWriter resumed = BitWriter::after(to.data(), bit);
      ASSERT_EQ(resumed.count, one_end.count);
      for (BitWriter* w : {&resumed, &one_end}) w->append(0x1A5, 9);
      EXPECT_EQ(resumed.bits & all_ones(resumed.count), one_end.bits & all_ones(one_end.count));
    }
  }
}

TEST(BitLayout, CodesAtAnyBitAndAReaderHandedBackAndTakenUp) {
  for (const int width : {9, 13, 16}) {
    const Codes all = random_codes(400, width, static_cast<std::uint32_t>(width));
    BitWriter end;
    Bytes packed = pack_all({}, all, end);  // then zeros, for code_at past the last code
    const std::uint64_t total = all.values.size() * static_cast<std::uint64_t>(width);
    packed.resize(static_cast<std::size_t>((total + 7) / 8) + 8, 0);
    const std::uint8_t* const stream_end = packed.data() + (total + 7) / 8;
    for (std::size_t k = 0; k < all.values.size(); ++k) {
      ASSERT_EQ(BitReader::code_at(packed.data(), k * width, width), all.values[k]) << k;
    }
    // A reader stops after `taken` codes, topped up the fast way or byte by
    // byte (near the end); its bits go back as bytes before the rest, and
    // the codes go on from the bit the first of those bytes was read to.
    for (std::size_t taken = 0; taken < all.values.size(); taken += 7) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(taken) + " taken");
      BitReader reader;
      const std::uint8_t* p = packed.data();
      for (std::size_t k = 0; k < taken; ++k) {
        reader.refill(p, stream_end, 32);
        ASSERT_EQ(reader.take(width), all.values[k]);
      }
      reader.refill(p, stream_end, 32);
      std::uint8_t head[8];
      int skip = -1;
      const std::size_t head_len = reader.unread_bytes(head, skip);
      Bytes again(head, head + head_len);
      again.insert(again.end(), p, static_cast<const std::uint8_t*>(packed.data() + packed.size()));
      ASSERT_EQ(8 * head_len - static_cast<std::size_t>(skip),
                static_cast<std::size_t>(reader.count));
      EXPECT_EQ(BitReader::code_at(again.data(), static_cast<std::uint64_t>(skip), width),
                reader.peek(width));

      // Taken up again at the next code's bit, whatever its phase.
      const std::uint64_t next_bit = static_cast<std::uint64_t>(skip) + width;
      const std::uint8_t* q = again.data();
      BitReader later;
      later.start_at_bit(q, again.data() + again.size(), next_bit);
      for (std::size_t k = taken + 1; k < all.values.size(); ++k) {
        later.refill(q, again.data() + again.size(), 32);
        ASSERT_EQ(later.take(width), all.values[k]) << k;
      }
    }
  }
}

// The decoder's loads ahead ask the reader for the two codes after the next
// `skip` bits: where the buffer holds them they are the stream's own, at every
// phase of a byte and from either kind of refill.
TEST(BitLayout, GuessesAheadAreTheNextCodesWhereTheBufferHoldsThem) {
  for (const int width : {9, 13, 16, 20, 24}) {
    const Codes all = random_codes(200, width, static_cast<std::uint32_t>(3 * width));
    BitWriter end;
    const Bytes packed = pack_all({}, all, end);
    const std::uint8_t* const stream_end =
        packed.data() + (all.values.size() * static_cast<std::size_t>(width) + 7) / 8;
    BitReader reader;
    const std::uint8_t* p = packed.data();
    for (std::size_t k = 0; k + 3 < all.values.size(); ++k) {
      SCOPED_TRACE("width " + std::to_string(width) + ", code " + std::to_string(k));
      reader.refill(p, stream_end, 56);
      const BitReader::CodePair here = reader.guess_two(0, width);
      ASSERT_EQ(here.first, all.values[k]);
      ASSERT_EQ(here.second, all.values[k + 1]);
      if (reader.count >= 3 * width) {
        const BitReader::CodePair next = reader.guess_two(width, width);
        ASSERT_EQ(next.first, all.values[k + 1]);
        ASSERT_EQ(next.second, all.values[k + 2]);
      }
      ASSERT_EQ(reader.take(width), all.values[k]);
    }
  }
}

}  // namespace
}  // namespace alzw::test
