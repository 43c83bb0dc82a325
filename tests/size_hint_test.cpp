// Coders started with the size of their stream: the tables are sized by the
// codes it can reach, and a stream longer than its size (the size lies, or
// was a guess) grows them. Neither changes a packed or restored byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr std::size_t kPiece = 4099;

// `input` coded in pieces by an encoder started with `plain_size`, or with
// no size.
Bytes encode_sized(const Bytes& input, const Settings& s, std::optional<std::uint64_t> plain_size) {
  Encoder encoder;
  const Status started = plain_size ? encoder.start(s, *plain_size) : encoder.start(s);
  EXPECT_EQ(started, Status::ok);
  Bytes packed(compress_bound(input.size(), s));
  OutBuffer out{packed.data(), packed.size(), 0};
  for (std::size_t at = 0; at < input.size(); at += kPiece) {
    InBuffer in{input.data() + at, std::min(kPiece, input.size() - at), 0};
    EXPECT_EQ(encoder.compress(in, out), Status::needs_input);
  }
  EXPECT_EQ(encoder.finish(out), Status::ok);
  packed.resize(out.pos);
  return packed;
}

// The same for the decoder, started with `packed_size`.
Bytes decode_sized(const Bytes& packed, const Settings& s, std::uint64_t packed_size) {
  Decoder decoder;
  EXPECT_EQ(decoder.start(s, packed_size), Status::ok);
  Bytes plain;
  Bytes room(1 << 16);
  Status status = Status::needs_input;
  for (std::size_t at = 0; status == Status::needs_input || status == Status::needs_output;) {
    const std::size_t n = std::min(kPiece, packed.size() - at);
    InBuffer in{packed.data() + at, n, 0};
    OutBuffer out{room.data(), room.size(), 0};
    status = decoder.decompress(in, out, at + n == packed.size());
    plain.insert(plain.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(out.pos));
    at += in.pos;
  }
  EXPECT_EQ(status, Status::end_of_stream);
  return plain;
}

// Inputs that fill narrow tables and run long enough to prune, and a run of
// one byte, whose strings grow longest; at widths where the sized table is
// a small part of the full one and where it is all of it.
TEST(SizeHint, AnySizeGivenCodesAndRestoresTheSameBytes) {
  const Bytes inputs[] = {to_bytes("hello\n"), prose(300000, 5), repeated(200000, 'a'),
                          random_bytes(70000, 3)};
  for (const int width : {9, 12, 16, 17, 20, 24}) {
    for (const bool adaptive : {false, true}) {
      const Settings s{adaptive, width, 1, 0, 100, 0};
      for (const Bytes& input : inputs) {
        const std::string at = std::to_string(width) +
                               (adaptive ? " bits, adaptive, " : " bits, ") +
                               std::to_string(input.size()) + " bytes";
        const Bytes packed = encode_sized(input, s, std::nullopt);
        Bytes one_shot;
        ASSERT_EQ(compress(input, s, one_shot), Status::ok) << at;
        EXPECT_TRUE(one_shot == packed) << at << ", one-shot";
        // The true size, none at all, and a tenth of it: the table grows.
        for (const std::uint64_t size :
             {std::uint64_t{input.size()}, std::uint64_t{0}, std::uint64_t{input.size() / 10}}) {
          EXPECT_TRUE(encode_sized(input, s, size) == packed) << at << ", told " << size;
        }
        for (const std::uint64_t size :
             {std::uint64_t{packed.size()}, std::uint64_t{0}, std::uint64_t{packed.size() / 10}}) {
          EXPECT_TRUE(decode_sized(packed, s, size) == input) << at << ", told " << size;
        }
      }
    }
  }
}

// A coder kept from a larger coding keeps its tables; one kept from a small
// coding grows them for a larger one.
TEST(SizeHint, RestartedCodersGiveTheSameBytes) {
  const Bytes small = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  const Bytes large = prose(200000, 9);
  for (const int width : {12, 20}) {
    const Settings s{true, width, 1, 0, 100, 0};
    Bytes small_packed;
    Bytes large_packed;
    ASSERT_EQ(compress(small, s, small_packed), Status::ok);
    ASSERT_EQ(compress(large, s, large_packed), Status::ok);
    Encoder encoder;
    Decoder decoder;
    for (const Bytes* input : {&small, &large, &small, &large}) {
      const Bytes& expected = input == &small ? small_packed : large_packed;
      ASSERT_EQ(encoder.start(s, input == &small ? input->size() : 10), Status::ok);
      Bytes packed(compress_bound(input->size(), s));
      InBuffer in{input->data(), input->size(), 0};
      OutBuffer out{packed.data(), packed.size(), 0};
      ASSERT_EQ(encoder.compress(in, out), Status::needs_input);
      ASSERT_EQ(encoder.finish(out), Status::ok);
      packed.resize(out.pos);
      EXPECT_TRUE(packed == expected) << width << " bits, " << input->size() << " bytes";

      ASSERT_EQ(decoder.start(s, input == &small ? expected.size() : 3), Status::ok);
      Bytes plain(input->size() + 64);
      InBuffer packed_in{expected.data(), expected.size(), 0};
      OutBuffer plain_out{plain.data(), plain.size(), 0};
      EXPECT_EQ(decoder.decompress(packed_in, plain_out, true), Status::end_of_stream);
      plain.resize(plain_out.pos);
      EXPECT_TRUE(plain == *input) << width << " bits, " << input->size() << " bytes restored";
    }
  }
}

}  // namespace
}  // namespace alzw::test
