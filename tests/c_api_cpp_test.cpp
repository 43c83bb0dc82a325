// The C calls of alzw_c.h against the C++ ones of alzw.h on real files: the
// same packed bytes and frames, in one call and streamed one byte at a time.
// tests/c_api_test.c covers the C header as a C program sees it.

#include <gtest/gtest.h>

#include <algorithm>

#include "alzw/alzw.h"
#include "alzw/alzw_c.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

alzw_settings to_c(const Settings& s) {
  return alzw_settings{s.adaptive ? 1 : 0, s.max_width,      s.keep_threshold,
                       s.keep_width,       s.check_interval, s.trigger_level};
}

// One byte of input and one byte of output space per call.
Bytes compress_bytewise(const Bytes& input, const alzw_settings& settings) {
  alzw_encoder* encoder = alzw_encoder_create();
  EXPECT_EQ(alzw_encoder_start(encoder, &settings), ALZW_OK);
  Bytes packed;
  std::uint8_t byte = 0;
  alzw_out_buffer out{&byte, 1, 0};
  alzw_status status = ALZW_OK;
  for (std::size_t at = 0; at < input.size(); ++at) {
    alzw_in_buffer in{input.data() + at, 1, 0};
    while ((status = alzw_encoder_compress(encoder, &in, &out)) == ALZW_NEEDS_OUTPUT) {
      packed.push_back(byte);
      out.pos = 0;
    }
    if (status != ALZW_NEEDS_INPUT) break;
    if (out.pos == 1) packed.push_back(byte);
    out.pos = 0;
  }
  while ((status = alzw_encoder_finish(encoder, &out)) == ALZW_NEEDS_OUTPUT) {
    packed.push_back(byte);
    out.pos = 0;
  }
  if (out.pos == 1) packed.push_back(byte);
  EXPECT_EQ(status, ALZW_OK);
  alzw_encoder_free(encoder);
  return packed;
}

Bytes decompress_bytewise(const Bytes& packed, const alzw_settings& settings) {
  alzw_decoder* decoder = alzw_decoder_create();
  EXPECT_EQ(alzw_decoder_start(decoder, &settings), ALZW_OK);
  Bytes plain;
  std::uint8_t byte = 0;
  alzw_status status = ALZW_NEEDS_INPUT;
  std::size_t at = 0;
  while (status == ALZW_NEEDS_INPUT || status == ALZW_NEEDS_OUTPUT) {
    alzw_in_buffer in{packed.data() + at, at < packed.size() ? 1u : 0u, 0};
    alzw_out_buffer out{&byte, 1, 0};
    status = alzw_decoder_decompress(decoder, &in, &out, at + in.size == packed.size());
    at += in.pos;
    if (out.pos == 1) plain.push_back(byte);
  }
  EXPECT_EQ(status, ALZW_END_OF_STREAM);
  alzw_decoder_free(decoder);
  return plain;
}

// Everything in one call each, on `threads` threads with small chunks.
Bytes compress_on_threads(const Bytes& input, const alzw_settings& settings, unsigned threads) {
  alzw_encoder* encoder = alzw_encoder_create();
  alzw_encoder_set_threads(encoder, threads, 8192);
  EXPECT_EQ(alzw_encoder_start(encoder, &settings), ALZW_OK);
  Bytes packed(input.size() * 2 + 64);
  alzw_in_buffer in{input.data(), input.size(), 0};
  alzw_out_buffer out{packed.data(), packed.size(), 0};
  EXPECT_EQ(alzw_encoder_compress(encoder, &in, &out), ALZW_NEEDS_INPUT);
  EXPECT_EQ(alzw_encoder_finish(encoder, &out), ALZW_OK);
  packed.resize(out.pos);
  alzw_encoder_free(encoder);
  return packed;
}

Bytes decompress_on_threads(const Bytes& packed, const alzw_settings& settings, std::size_t size,
                            unsigned threads) {
  alzw_decoder* decoder = alzw_decoder_create();
  alzw_decoder_set_threads(decoder, threads, 4096);
  EXPECT_EQ(alzw_decoder_start(decoder, &settings), ALZW_OK);
  Bytes plain(size);
  alzw_in_buffer in{packed.data(), packed.size(), 0};
  alzw_out_buffer out{plain.data(), plain.size(), 0};
  EXPECT_EQ(alzw_decoder_decompress(decoder, &in, &out, 1), ALZW_END_OF_STREAM);
  plain.resize(out.pos);
  alzw_decoder_free(decoder);
  return plain;
}

TEST(CApi, GivesTheCppBytesOnTheCorpus) {
  const auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const Settings settings[] = {Settings{true, 12}, Settings{false, 16},
                               Settings{true, 9, 2, 8, 3, -5}};
  for (const auto& path : files) {
    const Bytes input = read_file(path);
    for (const Settings& s : settings) {
      SCOPED_TRACE(path.filename().string() + " width " + std::to_string(s.max_width));
      const alzw_settings c = to_c(s);
      Bytes expected;
      ASSERT_EQ(compress(input, s, expected), Status::ok);

      std::size_t size = 0;
      ASSERT_EQ(alzw_compress(input.data(), input.size(), &c, nullptr, 0, &size),
                ALZW_NEEDS_OUTPUT);
      ASSERT_EQ(size, expected.size());
      Bytes packed(size);
      ASSERT_EQ(alzw_compress(input.data(), input.size(), &c, packed.data(), packed.size(), &size),
                ALZW_OK);
      EXPECT_EQ(packed, expected);
      Bytes restored(input.size());
      EXPECT_EQ(alzw_decompress(packed.data(), packed.size(), &c, restored.data(), restored.size(),
                                &size, nullptr),
                ALZW_END_OF_STREAM);
      EXPECT_EQ(size, input.size());
      EXPECT_EQ(restored, input);
      EXPECT_EQ(compress_on_threads(input, c, 4), expected);
      EXPECT_EQ(decompress_on_threads(expected, c, input.size(), 4), input);

      // The streaming calls a byte at a time, on the start of the file.
      const Bytes head(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 40000));
      Bytes head_expected;
      ASSERT_EQ(compress(head, s, head_expected), Status::ok);
      const Bytes streamed = compress_bytewise(head, c);
      EXPECT_EQ(streamed, head_expected);
      EXPECT_EQ(decompress_bytewise(streamed, c), head);
    }

    FrameHeader header;
    header.block_size = 65536;
    Bytes expected;
    ASSERT_EQ(compress_frame(input, header, expected), FrameStatus::ok);
    const alzw_frame_header c_header{to_c(header.settings), header.block_size};
    Bytes frame(expected.size());
    std::size_t size = 0;
    ASSERT_EQ(alzw_compress_frame(input.data(), input.size(), &c_header, frame.data(), frame.size(),
                                  &size),
              ALZW_OK);
    EXPECT_EQ(frame, expected);
    Bytes restored(input.size());
    EXPECT_EQ(alzw_decompress_frame(frame.data(), frame.size(), restored.data(), restored.size(),
                                    &size, nullptr),
              ALZW_OK);
    EXPECT_EQ(restored, input);
    EXPECT_EQ(alzw_frame_checksum(input.data(), input.size()), [&] {
      FrameChecksum checksum;
      checksum.update(input);
      return checksum.digest();
    }());
  }
}

}  // namespace
}  // namespace alzw::test
