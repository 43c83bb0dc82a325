// The C calls of alzw_c.h against the C++ ones of alzw.h on real files: the
// same packed bytes and frames, in one call and streamed one byte at a time.
// tests/c_api_test.c covers the C header as a C program sees it.

#include <gtest/gtest.h>

#include <algorithm>

#include "alzw/alzw.h"
#include "alzw/alzw_c.h"
#include "frame/frame_layout.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

// Copies field by field into a positional initializer, so the order here has to match the order of
// the fields in alzw_settings. Nothing is checked on the way: the bounds test passes a width of 40
// through it as it stands.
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
  // `out` points at the single `byte`, so out.pos is 1 when that byte has been written and 0 when
  // it is free. It is set back to 0 by hand after each byte is saved, or the next call would find
  // no room.
  alzw_out_buffer out{&byte, 1, 0};
  alzw_status status = ALZW_OK;
  for (std::size_t at = 0; at < input.size(); ++at) {
    alzw_in_buffer in{input.data() + at, 1, 0};
    // The same `in` goes back after each full output byte, so its pos remembers whether the input
    // byte was already taken; a new buffer here would feed that byte twice.
    while ((status = alzw_encoder_compress(encoder, &in, &out)) == ALZW_NEEDS_OUTPUT) {
      packed.push_back(byte);
      out.pos = 0;
    }
    if (status != ALZW_NEEDS_INPUT) break;
    // A call that asks for more input may have written a byte as well, so the byte is saved here
    // too and not just when the output is full.
    if (out.pos == 1) packed.push_back(byte);
    out.pos = 0;
  }
  // finish takes no input and is called again with an emptied byte until it stops asking for room.
  // The call that returns ALZW_OK may still have left one byte, which the check after the loop
  // saves.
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
    // Once the packed bytes are used up this is an empty buffer at their end, so the decoder can
    // go on giving out what it still holds without reading past the vector.
    alzw_in_buffer in{packed.data() + at, at < packed.size() ? 1u : 0u, 0};
    alzw_out_buffer out{&byte, 1, 0};
    // The last flag is set from the call that offers the final byte and stays set. For 5 packed
    // bytes, at = 4 with one byte offered gives 5 == 5, and so does at = 5 with none.
    status = alzw_decoder_decompress(decoder, &in, &out, at + in.size == packed.size());
    // Advances by what was taken, not by what was offered: when the decoder stops for lack of
    // output, pos may be 0 and the same byte is offered again.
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
  // Two bytes for each input byte match the widest codes the corpus settings allow, 16 bits, with
  // 64 bytes to spare. The output therefore shouldn't run out, and compress is expected to take
  // the whole input in one call.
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
  // Room for exactly the plain size and no more: the decoder has to report the end of the stream
  // in this one call, without asking for space it would not use.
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
    ASSERT_EQ(compress_frame(input, header, expected), Status::ok);
    const alzw_frame_header c_header{to_c(header.settings), header.block_size, 0, 0};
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

// The C frame encoder in pieces of `piece` bytes of input and of output space.
Bytes frame_in_pieces(const Bytes& input, const alzw_frame_options& options, std::size_t piece) {
  alzw_frame_encoder* encoder = alzw_frame_encoder_create();
  EXPECT_EQ(alzw_frame_encoder_start(encoder, &options), ALZW_OK);
  Bytes frame, buffer(piece);
  alzw_out_buffer out{buffer.data(), piece, 0};
  // Moves what has been written so far into `frame` and frees the buffer. It isn't called between
  // input pieces, so a partly filled buffer carries over from one piece to the next until the
  // encoder asks for room.
  auto drain = [&] {
    frame.insert(frame.end(), buffer.begin(), buffer.begin() + out.pos);
    out.pos = 0;
  };
  alzw_status status = ALZW_NEEDS_INPUT;
  // Stepping by a whole piece is right because the inner loop leaves with ALZW_NEEDS_INPUT once
  // the piece is used up; another status ends the outer loop and fails the check below.
  for (std::size_t at = 0; at < input.size() && status == ALZW_NEEDS_INPUT; at += piece) {
    alzw_in_buffer in{input.data() + at, std::min(piece, input.size() - at), 0};
    while ((status = alzw_frame_encoder_compress(encoder, &in, &out)) == ALZW_NEEDS_OUTPUT) drain();
  }
  EXPECT_EQ(status, ALZW_NEEDS_INPUT);
  while ((status = alzw_frame_encoder_finish(encoder, &out)) == ALZW_NEEDS_OUTPUT) drain();
  // The finish call that returns ALZW_OK may leave bytes in the buffer that no ALZW_NEEDS_OUTPUT
  // announced; without this drain the end of the frame would be lost.
  drain();
  EXPECT_EQ(status, ALZW_OK);
  EXPECT_EQ(alzw_frame_encoder_plain_in(encoder), input.size());
  EXPECT_EQ(alzw_frame_encoder_frame_out(encoder), frame.size());
  alzw_frame_encoder_free(encoder);
  return frame;
}

// The C frame decoder in pieces, checking its counters against the C++ encoder's.
Bytes restore_in_pieces(const Bytes& frame, unsigned workers, std::size_t piece,
                        const FrameEncoder& expected) {
  alzw_frame_decoder* decoder = alzw_frame_decoder_create();
  EXPECT_EQ(alzw_frame_decoder_start(decoder, workers, 0), ALZW_OK);
  Bytes plain, buffer(piece);
  alzw_status status = ALZW_NEEDS_INPUT;
  std::size_t at = 0;
  while (status == ALZW_NEEDS_INPUT) {
    alzw_in_buffer in{frame.data() + at, std::min(piece, frame.size() - at), 0};
    const int last = at + in.size == frame.size();
    // The input buffer lives outside this loop and keeps its pos, while each call gets an empty
    // output buffer. Whatever was written is appended whatever the status, the final call's bytes
    // included.
    do {
      alzw_out_buffer out{buffer.data(), piece, 0};
      status = alzw_frame_decoder_decompress(decoder, &in, &out, last);
      plain.insert(plain.end(), buffer.begin(), buffer.begin() + out.pos);
    } while (status == ALZW_NEEDS_OUTPUT);
    // Adds the whole piece, not in.pos: the loop goes round again only after ALZW_NEEDS_INPUT,
    // when the piece has been used up.
    at += in.size;
  }
  EXPECT_EQ(status, ALZW_OK) << alzw_status_name(status);
  EXPECT_EQ(alzw_frame_decoder_frames(decoder), 1u);
  EXPECT_EQ(alzw_frame_decoder_blocks(decoder), expected.blocks());
  EXPECT_EQ(alzw_frame_decoder_stored_blocks(decoder), expected.stored_blocks());
  EXPECT_EQ(alzw_frame_decoder_frame_in(decoder), frame.size());
  EXPECT_EQ(alzw_frame_decoder_plain_out(decoder), plain.size());
  EXPECT_EQ(alzw_frame_decoder_checksum(decoder), expected.checksum());
  alzw_frame_decoder_free(decoder);
  return plain;
}

TEST(CApi, FrameCodersGiveTheCppFrames) {
  Bytes input = prose(200000, 3);
  const Bytes noise = random_bytes(40000, 9);  // stored blocks among the coded ones
  input.insert(input.begin() + 70000, noise.begin(), noise.end());
  const Bytes small(input.begin(), input.begin() + 20000);
  struct Case {
    int level;
    std::uint32_t block_size;  // 0: the level's
    unsigned workers;
    std::size_t piece;
    const Bytes* input;
  } const cases[] = {
      {1, 0, 0, 1, &small},         {3, 32768, 8, 4096, &input},    {4, 0, 1, 1 << 20, &input},
      {6, 65536, 0, 777, &input},   {6, 65536, 3, 1, &small},       {9, 0, 8, 1, &small},
      {9, 50000, 8, 65536, &input}, {9, 50000, 0, 1 << 20, &input},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", blocks of " +
                 std::to_string(c.block_size) + ", " + std::to_string(c.workers) +
                 " workers, pieces of " + std::to_string(c.piece));
    const Bytes& plain = *c.input;
    FrameOptions cpp = level_options(c.level);
    alzw_frame_options options = alzw_level_options(c.level);
    EXPECT_EQ(options.settings.max_width, cpp.header.settings.max_width);
    EXPECT_EQ(options.block_size, cpp.header.block_size);
    EXPECT_EQ(options.auto_settings != 0, cpp.auto_settings);
    if (c.block_size != 0) cpp.header.block_size = options.block_size = c.block_size;
    cpp.workers = options.workers = c.workers;

    FrameEncoder encoder;
    ASSERT_EQ(encoder.start(cpp), Status::ok);
    Bytes expected(frame_bound(plain.size(), cpp.header));
    InBuffer in{plain.data(), plain.size(), 0};
    OutBuffer out{expected.data(), expected.size(), 0};
    ASSERT_EQ(encoder.compress(in, out), Status::needs_input);
    ASSERT_EQ(encoder.finish(out), Status::ok);
    expected.resize(out.pos);
    if (c.block_size == 32768) {
      EXPECT_GT(encoder.stored_blocks(), 0u);  // the noise's blocks
    }

    const Bytes frame = frame_in_pieces(plain, options, c.piece);
    EXPECT_EQ(frame, expected);
    EXPECT_TRUE(alzw_is_frame(frame.data(), frame.size()));
    EXPECT_LE(frame.size(), alzw_frame_bound(plain.size(), options.block_size, &options.settings));
    EXPECT_EQ(restore_in_pieces(frame, c.workers, c.piece, encoder), plain);
  }
}

// The content size through the C structs: written, read back, and held to.
TEST(CApi, ContentSizeGoesThroughTheHeader) {
  const Bytes input = prose(30000, 4);
  alzw_frame_header header = alzw_default_frame_header();
  EXPECT_EQ(header.has_content_size, 0);
  header.has_content_size = 1;
  header.content_size = input.size();
  Bytes frame(alzw_frame_bound(input.size(), header.block_size, &header.settings));
  std::size_t written = 0;
  ASSERT_EQ(alzw_compress_frame(input.data(), input.size(), &header, frame.data(), frame.size(),
                                &written),
            ALZW_OK);
  frame.resize(written);
  Bytes expected;
  ASSERT_EQ(compress_frame(
                input, FrameHeader{level_settings(kDefaultLevel), header.block_size, input.size()},
                expected),
            Status::ok);
  EXPECT_EQ(frame, expected);
  Bytes plain(input.size());
  alzw_frame_header read{};
  ASSERT_EQ(alzw_decompress_frame(frame.data(), frame.size(), plain.data(), plain.size(), &written,
                                  &read),
            ALZW_OK);
  EXPECT_EQ(read.has_content_size, 1);
  EXPECT_EQ(read.content_size, input.size());
  header.content_size = input.size() + 1;
  EXPECT_EQ(alzw_compress_frame(input.data(), input.size(), &header, frame.data(), frame.size(),
                                &written),
            ALZW_SIZE_MISMATCH);
  EXPECT_STREQ(alzw_status_name(ALZW_SIZE_MISMATCH), "size_mismatch");
}

// A size query walks the headers and trailers alone: it answers the plain
// size of any sound layout (a damaged payload included, which only the
// restore finds) and the damage it can see without restoring.
TEST(CApi, SizeQueryWalksTheHeaders) {
  Bytes input;
  for (int i = 0; input.size() < 200000; ++i) {
    const Bytes line = to_bytes("line " + std::to_string(i * 7919 % 1000) + " of the walk\n");
    input.insert(input.end(), line.begin(), line.end());
  }
  FrameHeader header;
  header.block_size = 65536;
  Bytes frame;
  ASSERT_EQ(compress_frame(input, header, frame), Status::ok);
  header.content_size = input.size();
  Bytes sized;
  ASSERT_EQ(compress_frame(input, header, sized), Status::ok);
  constexpr std::size_t kFirstPayload =
      kFrameHeaderSize + frame::kCheckBlockSize + frame::kBlockHeaderSize;
  const auto changed = [&](auto change) {
    Bytes bytes = frame;
    change(bytes);
    return bytes;
  };
  Bytes two = frame;
  two.insert(two.end(), sized.begin(), sized.end());
  struct Case {
    const char* name;
    Bytes bytes;
    alzw_status status;
    std::size_t size;  // answered with ALZW_NEEDS_OUTPUT
  };
  const Case cases[] = {
      {"whole", frame, ALZW_NEEDS_OUTPUT, input.size()},
      {"with a content size", sized, ALZW_NEEDS_OUTPUT, input.size()},
      {"two frames", two, ALZW_NEEDS_OUTPUT, 2 * input.size()},
      {"a damaged payload", changed([&](Bytes& b) { b[kFirstPayload + 5] ^= 0x10; }),
       ALZW_NEEDS_OUTPUT, input.size()},
      {"a damaged block header", changed([](Bytes& b) { b[kFrameHeaderSize + 3] ^= 0x01; }),
       ALZW_BAD_BLOCK, 0},
      {"a damaged trailer size", changed([](Bytes& b) { b[b.size() - 9] ^= 0x01; }),
       ALZW_BAD_TRAILER, 0},
      {"cut in a payload", Bytes(frame.begin(), frame.end() - kFrameTrailerSize - 1),
       ALZW_FRAME_CUT_SHORT, 0},
      {"a byte after it", changed([](Bytes& b) { b.push_back('x'); }), ALZW_TRAILING_DATA, 0},
  };
  for (const Case& c : cases) {
    std::size_t size = 1;
    EXPECT_EQ(alzw_decompress_frame(c.bytes.data(), c.bytes.size(), nullptr, 0, &size, nullptr),
              c.status)
        << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    // With room the restore finds what the walk cannot see.
    Bytes restored(c.size + 1);
    const alzw_status status = alzw_decompress_frame(
        c.bytes.data(), c.bytes.size(), restored.data(), restored.size(), &size, nullptr);
    if (c.status != ALZW_NEEDS_OUTPUT) {
      EXPECT_EQ(status, c.status) << c.name;
    } else if (std::string(c.name) == "a damaged payload") {
      EXPECT_NE(status, ALZW_OK) << c.name;
    } else {
      EXPECT_EQ(status, ALZW_OK) << c.name;
      EXPECT_EQ(size, c.size) << c.name;
    }
  }
}

// A frame of a newer version is unsupported through the C calls too, a
// status of its own (32) beside a damaged version byte's bad_version (21).
TEST(CApi, ANewerFrameIsUnsupported) {
  const Bytes input = to_bytes("TOBEORNOTTOBEORTOBEORNOT");
  Bytes frame;
  // Two blocks, not a small frame, whose 32-byte header a later version's reader takes.
  ASSERT_EQ(compress_frame(input, FrameHeader{Settings{}, 16, {}}, frame), Status::ok);
  Bytes plain(input.size());
  std::size_t written = 0;
  for (const auto& [version, expected] : {std::pair{3, ALZW_UNSUPPORTED}, {0, ALZW_BAD_VERSION}}) {
    frame[4] = static_cast<std::uint8_t>(version);
    frame::put32(&frame[28], frame::header_check({frame.data(), 28}));
    EXPECT_EQ(alzw_decompress_frame(frame.data(), frame.size(), plain.data(), plain.size(),
                                    &written, nullptr),
              expected);
  }
  EXPECT_EQ(ALZW_UNSUPPORTED, 32);
  EXPECT_STREQ(alzw_status_name(ALZW_UNSUPPORTED), "unsupported");
  EXPECT_STREQ(alzw_describe(ALZW_UNSUPPORTED), "made by a newer alzw: upgrade alzw to read it");
}

// Where the C decoder says its stream ends, with the bytes it read ahead,
// is where the C++ one says, in pieces and on threads.
TEST(CApi, DecoderTrailingIsTheCppOnes) {
  Bytes plain = prose(60000, 1);
  const Bytes noise = random_bytes(90000, 2);
  plain.insert(plain.end(), noise.begin(), noise.end());
  const Settings settings{true, 12, 0, 0, 10, 0};
  const Bytes packed = encode_bytes(plain, settings, false).packed;
  Bytes all = packed;
  const Bytes after = random_bytes(100, 5);
  all.insert(all.end(), after.begin(), after.end());
  const alzw_settings c_settings = to_c(settings);
  for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}, all.size()}) {
    SCOPED_TRACE(piece);
    alzw_decoder* decoder = alzw_decoder_create();
    ASSERT_EQ(alzw_decoder_start(decoder, &c_settings), ALZW_OK);
    // Threads are set after start here, where the helpers above set them before it, so both orders
    // are met.
    alzw_decoder_set_threads(decoder, 4, 1000);
    Bytes room(plain.size() + 1);
    alzw_out_buffer out{room.data(), room.size(), 0};
    std::size_t offset = 0;
    alzw_status status;
    for (;;) {
      alzw_in_buffer in{all.data() + offset, std::min(piece, all.size() - offset), 0};
      status = alzw_decoder_decompress(decoder, &in, &out, offset + in.size == all.size());
      offset += in.pos;
      if (status != ALZW_NEEDS_INPUT) break;
    }
    ASSERT_EQ(status, ALZW_END_OF_STREAM);
    const void* bytes = nullptr;
    const std::size_t kept = alzw_decoder_trailing(decoder, &bytes);
    // `offset` counts what the decoder took, including bytes beyond its stream, and `kept` is how
    // many of those it hands back. If it took 4 bytes too many, kept must be 4 for the difference
    // to land on the stream's end.
    EXPECT_EQ(offset - kept, packed.size());
    // When nothing was read ahead, `bytes` may still be null, so it is used only when there is
    // something to compare.
    if (kept != 0) {
      EXPECT_TRUE(std::equal(static_cast<const std::uint8_t*>(bytes),
                             static_cast<const std::uint8_t*>(bytes) + kept,
                             all.begin() + static_cast<long>(packed.size())));
    }
    EXPECT_EQ(out.pos, plain.size());
    alzw_decoder_free(decoder);
  }
  EXPECT_EQ(alzw_decoder_trailing(nullptr, nullptr), 0u);
}

// The C frame decoder names a damaged block as the C++ one does: its number
// over every frame, and its header's offset in the input; nothing else does.
TEST(CApi, ADamagedBlockIsNamedAsInCpp) {
  const Bytes plain = prose(20000, 2);
  Bytes frame;
  ASSERT_EQ(compress_frame(plain, FrameHeader{Settings{}, 4096, {}}, frame), Status::ok);
  Bytes two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  two[frame.size() + kFrameHeaderSize + 14] ^= 0x80;  // the first code is above every literal
  for (const auto& [input, ok] : {std::pair{frame, true}, std::pair{two, false}}) {
    for (const unsigned workers : {0u, 3u}) {
      alzw_frame_decoder* decoder = alzw_frame_decoder_create();
      ASSERT_EQ(alzw_frame_decoder_start(decoder, workers, 0), ALZW_OK);
      Bytes room(2 * plain.size());
      alzw_in_buffer in{input.data(), input.size(), 0};
      alzw_out_buffer out{room.data(), room.size(), 0};
      const alzw_status status = alzw_frame_decoder_decompress(decoder, &in, &out, 1);
      std::uint64_t number = 7, offset = 7;
      const int damaged = alzw_frame_decoder_damaged_block(decoder, &number, &offset);
      if (ok) {
        EXPECT_EQ(status, ALZW_OK);
        EXPECT_EQ(damaged, 0);
        EXPECT_EQ(number, 0u);
        EXPECT_EQ(offset, 0u);
      } else {
        EXPECT_EQ(status, ALZW_BAD_BLOCK);
        EXPECT_EQ(damaged, 1);
        EXPECT_EQ(number, 6u) << "5 blocks a frame";
        // The block's own header, after its plain check.
        EXPECT_EQ(offset, frame.size() + kFrameHeaderSize + frame::kCheckBlockSize);
        EXPECT_EQ(alzw_frame_decoder_damaged_block(decoder, nullptr, nullptr), 1);
      }
      alzw_frame_decoder_free(decoder);
    }
  }
  EXPECT_EQ(alzw_frame_decoder_damaged_block(nullptr, nullptr, nullptr), 0);
}

TEST(CApi, BoundsAndMagicAreTheCppOnes) {
  for (const std::size_t size : {0u, 1u, 1000u, 1u << 20}) {
    for (const int width : {9, 12, 16, 40}) {
      Settings s;
      s.max_width = width;
      const alzw_settings c = to_c(s);
      EXPECT_EQ(alzw_compress_bound(size, &c), compress_bound(size, s));
      EXPECT_EQ(alzw_frame_bound(size, 4096, &c), frame_bound(size, FrameHeader{s, 4096, size}));
    }
  }
  Settings widest;
  widest.max_width = 16;
  EXPECT_EQ(alzw_compress_bound(5000, nullptr), compress_bound(5000, widest));
  const alzw_settings level = alzw_level_settings(6);
  EXPECT_EQ(alzw_frame_bound(100, 0, &level), 0u);
  EXPECT_EQ(alzw_frame_bound(100, ALZW_MAX_BLOCK_SIZE + 1, &level), 0u);
  EXPECT_EQ(alzw_frame_bound(100, 4096, nullptr), 0u);
  EXPECT_EQ(alzw_frame_bound(SIZE_MAX, 1, &level), SIZE_MAX);

  // A frame stored block by block with an empty one: the bound holds for each.
  for (const std::size_t size : {0u, 1u, 4095u, 4097u}) {
    const Bytes noise = random_bytes(size, 4);
    Bytes frame;
    ASSERT_EQ(compress_frame(noise, FrameHeader{level_settings(6), 4096, {}}, frame), Status::ok);
    EXPECT_LE(frame.size(), alzw_frame_bound(size, 4096, &level));
    EXPECT_TRUE(alzw_is_frame(frame.data(), frame.size()));
    EXPECT_FALSE(alzw_is_frame(frame.data(), 3));
  }
  Bytes packed;
  ASSERT_EQ(compress(prose(1000, 1), Settings{}, packed), Status::ok);
  EXPECT_FALSE(alzw_is_frame(packed.data(), packed.size()));
  EXPECT_FALSE(alzw_is_frame(nullptr, 0));
  EXPECT_FALSE(alzw_is_frame(nullptr, 8));
}

}  // namespace
}  // namespace alzw::test
