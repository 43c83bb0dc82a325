/* The C calls of alzw/alzw_c.h, compiled as C99 and linked against the shared
 * library: a C caller's view of it. Prints each failed check and exits 1. */

#include <alzw/alzw_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Both macros add to this count and main turns it into the exit status. A failed check does not
   stop its test, so one run can report several failures. */
static int failures = 0;

/* The do/while (0) makes the macro one statement, so it can stand as the body of an if without
   braces, as walk_and_restore uses it. The condition is evaluated once and its source text is
   printed when it fails. */
#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* The call under test runs exactly once, into got_, because most calls passed here move buffers or
   change a coder's state. The trailing underscore keeps the name apart from variables used in the
   arguments, which would otherwise be shadowed by this local. */
#define CHECK_STATUS(expected, actual)                                          \
  do {                                                                          \
    alzw_status got_ = (actual);                                                \
    if (got_ != (expected)) {                                                   \
      fprintf(stderr, "%s:%d: %s is %s, not %s\n", __FILE__, __LINE__, #actual, \
              alzw_status_name(got_), alzw_status_name(expected));              \
      ++failures;                                                               \
    }                                                                           \
  } while (0)

/* Text with repeats, long enough for the table to fill and prune at 9 bits. */
static unsigned char* make_text(size_t size) {
  /* The index below is taken modulo 6, so it has to change together with the number of words here. */
  static const char* words[] = {"table ", "code ", "width ", "string ", "prune ", "\n"};
  unsigned char* text = malloc(size);
  /* A fixed seed gives the same text on each run, so a failure can be repeated. With a 32-bit
     unsigned the first step gives 3429651764; shifted right by 16 that is 52332, which is 0 modulo
     6, so the text starts with "table ". */
  unsigned seed = 7;
  size_t at = 0;
  /* A failed malloc skips the loop and NULL is returned, which callers test with CHECK. Otherwise
     the caller owns the buffer and frees it. */
  while (text != NULL && at < size) {
    const char* word;
    /* Unsigned arithmetic wraps around by definition, which this generator relies on. The word is
       picked from the high bits because the low bits of such a generator repeat after very few
       steps. */
    seed = seed * 1103515245u + 12345u;
    /* The bound on at cuts the last word off when the buffer is full, so exactly size bytes are
       written and no terminating zero follows them. */
    for (word = words[(seed >> 16) % 6]; *word != '\0' && at < size; ++word) text[at++] = *word;
  }
  return text;
}

/* The packed bytes the C++ alzw::compress writes for "TOBEORNOTTOBEORTOBEORNOT" with the
 * default settings. */
static const unsigned char kTobeText[] = "TOBEORNOTTOBEORTOBEORNOT";
static const unsigned char kTobePacked[] = {0x2a, 0x13, 0xc8, 0x44, 0x52, 0x79, 0x48,
                                            0x9c, 0x4f, 0x2a, 0x40, 0x20, 0x50, 0x48,
                                            0x4c, 0x0e, 0x0b, 0x07, 0xff, 0x80};

/* Compresses with one byte of input and one byte of output space per call. */
static size_t compress_bytewise(const alzw_settings* settings, const unsigned char* plain,
                                size_t size, unsigned char* packed, size_t capacity) {
  /* Runs the full life of an encoder: create, start, compress until the input is used up, finish
     until it is flushed, then free. The tiny buffers force the encoder to stop and resume at
     nearly every byte, and callers compare the result with output made in one call. */
  alzw_encoder* encoder = alzw_encoder_create();
  size_t written = 0;
  size_t at;
  alzw_status status;
  CHECK(encoder != NULL);
  CHECK_STATUS(ALZW_OK, alzw_encoder_start(encoder, settings));
  for (at = 0; at < size; ++at) {
    alzw_in_buffer in;
    in.src = plain + at;
    in.size = 1;
    in.pos = 0;
    /* The input buffer is set up outside this loop and the output buffer inside it. A byte already
       taken therefore stays taken through in.pos, while each turn offers a fresh byte of space. */
    do {
      alzw_out_buffer out;
      out.dst = packed + written;
      /* Once packed is full the encoder is offered no space at all, so nothing is written past
         capacity. The loop condition also tests capacity; without that, an encoder still asking
         for space would be called forever. */
      out.size = written < capacity ? 1 : 0;
      out.pos = 0;
      status = alzw_encoder_compress(encoder, &in, &out);
      written += out.pos;
    } while (status == ALZW_NEEDS_OUTPUT && written < capacity);
    /* Also catches the loop that ended because packed was full, since the status is then still
       ALZW_NEEDS_OUTPUT. */
    CHECK_STATUS(ALZW_NEEDS_INPUT, status);
  }
  /* Finishing may need many calls too: each one hands over at most one byte until the encoder
     reports ALZW_OK. */
  do {
    alzw_out_buffer out;
    out.dst = packed + written;
    out.size = written < capacity ? 1 : 0;
    out.pos = 0;
    status = alzw_encoder_finish(encoder, &out);
    written += out.pos;
  } while (status == ALZW_NEEDS_OUTPUT && written < capacity);
  CHECK_STATUS(ALZW_OK, status);
  /* The expected count is one byte more than was fed in: 24 bytes of text give 8 * 24 + 8 = 200
     bits. */
  CHECK(alzw_encoder_plain_bits(encoder) == 8 * (uint64_t)size + 8);
  CHECK(alzw_encoder_packed_bits(encoder) > 0);
  alzw_encoder_free(encoder);
  return written;
}

/* Restores one byte of input and one byte of output space per call; returns the last status. */
static alzw_status decompress_bytewise(const alzw_settings* settings, const unsigned char* packed,
                                       size_t size, unsigned char* plain, size_t capacity,
                                       size_t* written) {
  /* The mirror of compress_bytewise, except that the final status is returned instead of checked,
     so the caller decides which ending it expects. The number of bytes restored goes to *written. */
  alzw_decoder* decoder = alzw_decoder_create();
  /* Starting from ALZW_NEEDS_INPUT lets the loop run its first turn, even for an empty input. */
  alzw_status status = ALZW_NEEDS_INPUT;
  size_t at = 0;
  *written = 0;
  CHECK(decoder != NULL);
  CHECK_STATUS(ALZW_OK, alzw_decoder_start(decoder, settings));
  while (status == ALZW_NEEDS_INPUT || status == ALZW_NEEDS_OUTPUT) {
    alzw_in_buffer in;
    alzw_out_buffer out;
    in.src = packed + at;
    /* After the last byte the decoder is still called, with an empty input, because it may hold
       plain bytes that did not fit into the one byte of space. */
    in.size = at < size ? 1 : 0;
    in.pos = 0;
    out.dst = plain + *written;
    out.size = *written < capacity ? 1 : 0;
    out.pos = 0;
    /* The last argument says that no input follows this buffer. With 20 packed bytes it is 0 at
       position 18, becomes 1 at position 19, and stays 1 at position 20, where in.size is 0. */
    status = alzw_decoder_decompress(decoder, &in, &out, at + in.size == size);
    /* Only what the decoder consumed is skipped, so a byte it left alone while waiting for space
       is offered again on the next turn. */
    at += in.pos;
    *written += out.pos;
    /* Without this exit a decoder that wants more space than plain has would be called forever.
       The caller then sees ALZW_NEEDS_OUTPUT. */
    if (status == ALZW_NEEDS_OUTPUT && *written == capacity) break;
  }
  alzw_decoder_free(decoder);
  return status;
}

/* Packs the same text bytewise and in one call, requires identical bytes, then restores the
   bytewise result bytewise. This shows that stopping and resuming at buffer ends leaves no trace
   in the stream. */
static void test_streaming_matches_one_shot(void) {
  const size_t size = 60000;
  unsigned char* plain = make_text(size);
  /* Codes can be wider than the bytes they stand for, so the packed buffers get twice the plain
     size instead of relying on the text to shrink. */
  unsigned char* packed = malloc(2 * size);
  unsigned char* one_shot = malloc(2 * size);
  unsigned char* restored = malloc(size);
  /* 9 and 16 are the ends of the range alzw_settings_validate accepts, and 12 lies between them.
     The narrowest width fills the code table soonest. */
  const int widths[] = {9, 12, 16};
  int i;
  CHECK(plain != NULL && packed != NULL && one_shot != NULL && restored != NULL);
  for (i = 0; i < 3; ++i) {
    alzw_settings settings = alzw_default_settings();
    size_t packed_size, one_shot_size = 0, restored_size = 0;
    settings.max_width = widths[i];
    packed_size = compress_bytewise(&settings, plain, size, packed, 2 * size);
    CHECK_STATUS(ALZW_OK,
                 alzw_compress(plain, size, &settings, one_shot, 2 * size, &one_shot_size));
    /* The sizes are compared first, so memcmp only runs when both buffers hold packed_size written
       bytes. */
    CHECK(packed_size == one_shot_size && memcmp(packed, one_shot, packed_size) == 0);
    CHECK_STATUS(ALZW_END_OF_STREAM, decompress_bytewise(&settings, packed, packed_size, restored,
                                                         size, &restored_size));
    CHECK(restored_size == size && memcmp(restored, plain, size) == 0);
  }
  free(plain);
  free(packed);
  free(one_shot);
  free(restored);
}

static void test_known_bytes(void) {
  const alzw_settings settings = alzw_default_settings();
  const size_t text_size = sizeof kTobeText - 1;
  unsigned char packed[64], restored[64];
  size_t size = 0;
  uint32_t bad_code = 1;
  CHECK(compress_bytewise(&settings, kTobeText, text_size, packed, sizeof packed) ==
        sizeof kTobePacked);
  CHECK(memcmp(packed, kTobePacked, sizeof kTobePacked) == 0);

  /* The size query, and a result one byte too big for its space. */
  CHECK_STATUS(ALZW_NEEDS_OUTPUT, alzw_compress(kTobeText, text_size, &settings, NULL, 0, &size));
  CHECK(size == sizeof kTobePacked);
  CHECK_STATUS(ALZW_NEEDS_OUTPUT, alzw_compress(kTobeText, text_size, &settings, packed,
                                                sizeof kTobePacked - 1, &size));
  CHECK(size == sizeof kTobePacked);
  CHECK_STATUS(ALZW_OK,
               alzw_compress(kTobeText, text_size, &settings, packed, sizeof kTobePacked, &size));
  CHECK(memcmp(packed, kTobePacked, sizeof kTobePacked) == 0);

  CHECK_STATUS(ALZW_NEEDS_OUTPUT, alzw_decompress(kTobePacked, sizeof kTobePacked, &settings,
                                                  restored, 3, &size, &bad_code));
  CHECK(size == text_size && memcmp(restored, kTobeText, 3) == 0);
  CHECK_STATUS(ALZW_END_OF_STREAM, alzw_decompress(kTobePacked, sizeof kTobePacked, &settings,
                                                   restored, sizeof restored, &size, &bad_code));
  CHECK(size == text_size && memcmp(restored, kTobeText, text_size) == 0 && bad_code == 0);
  CHECK_STATUS(ALZW_CUT_SHORT, alzw_decompress(kTobePacked, sizeof kTobePacked - 3, &settings,
                                               restored, sizeof restored, &size, NULL));
  /* 300 as the first code: no encoder writes a code past the table there. */
  {
    const unsigned char bad[] = {0x96, 0x00};
    CHECK_STATUS(ALZW_BAD_CODE, alzw_decompress(bad, sizeof bad, &settings, restored,
                                                sizeof restored, &size, &bad_code));
    CHECK(bad_code == 300);
  }
  /* A byte after the whole stream: restored all the same, and described as what it follows,
   * which need not be a frame. */
  {
    unsigned char longer[sizeof kTobePacked + 1];
    memcpy(longer, kTobePacked, sizeof kTobePacked);
    longer[sizeof kTobePacked] = 0;
    CHECK_STATUS(ALZW_TRAILING_DATA, alzw_decompress(longer, sizeof longer, &settings, restored,
                                                     sizeof restored, &size, NULL));
    CHECK(size == text_size && memcmp(restored, kTobeText, text_size) == 0);
    CHECK(strcmp(alzw_describe(ALZW_TRAILING_DATA),
                 "bytes follow the end of the packed stream or frame") == 0);
  }
}

/* Takes one frame through the one-shot calls: round trip, header read back, size query, then a
   cut, a foreign and a damaged input. */
static void test_frames(void) {
  const size_t size = 50000;
  unsigned char* plain = make_text(size);
  /* Only as large as the text, so compression also fails here if the frame does not come out
     smaller than its input. */
  unsigned char* frame = malloc(size);
  unsigned char* restored = malloc(size);
  alzw_frame_header header = alzw_default_frame_header();
  alzw_frame_header read_header;
  size_t frame_size = 0, restored_size = 0;
  CHECK(plain != NULL && frame != NULL && restored != NULL);
  /* 50000 bytes make three full blocks, 49152 bytes, and a last one of 848. */
  header.block_size = 16384; /* four blocks */
  header.settings.max_width = 10;
  CHECK_STATUS(ALZW_OK, alzw_compress_frame(plain, size, &header, frame, size, &frame_size));
  CHECK(frame_size > 0 && frame_size < size);
  CHECK_STATUS(ALZW_OK, alzw_decompress_frame(frame, frame_size, restored, size, &restored_size,
                                              &read_header));
  CHECK(restored_size == size && memcmp(restored, plain, size) == 0);
  CHECK(read_header.block_size == 16384 && read_header.settings.max_width == 10);
  /* The size query works for frames as well: no space and a null buffer give the plain size. The
     null header shows that the header read back is optional. */
  CHECK_STATUS(ALZW_NEEDS_OUTPUT,
               alzw_decompress_frame(frame, frame_size, NULL, 0, &restored_size, NULL));
  CHECK(restored_size == size);
  CHECK_STATUS(ALZW_FRAME_CUT_SHORT,
               alzw_decompress_frame(frame, frame_size - 1, restored, size, &restored_size, NULL));
  CHECK_STATUS(ALZW_NOT_A_FRAME, alzw_decompress_frame(kTobeText, sizeof kTobeText, restored, size,
                                                       &restored_size, NULL));
  /* One flipped bit in the middle of the frame. Which part it hits depends on the packed bytes, so
     the check below asks only that the call does not succeed. */
  frame[frame_size / 2] ^= 0x10;
  CHECK(alzw_decompress_frame(frame, frame_size, restored, size, &restored_size, NULL) != ALZW_OK);

  /* XXH64 with seed 0 of nothing, and of the text. */
  CHECK(alzw_frame_checksum(NULL, 0) == 0xEF46DB3751D8E999ull);
  CHECK(alzw_frame_checksum(plain, size) != alzw_frame_checksum(plain, size - 1));
  free(plain);
  free(frame);
  free(restored);
}

/* The frame coders: one byte of input and of output space per call gives the one-shot frame;
 * two frames one after another restore as one stream, or one at a time with single_frame. */
static void test_frame_coders(void) {
  const size_t size = 50000;
  unsigned char* plain = make_text(size);
  unsigned char* one_shot = malloc(2 * size);
  unsigned char* frames = malloc(2 * size);
  unsigned char* restored = malloc(2 * size);
  alzw_frame_options options = alzw_level_options(3);
  alzw_frame_options six = alzw_level_options(6);
  alzw_frame_header header, read_header;
  alzw_frame_encoder* encoder = alzw_frame_encoder_create();
  alzw_frame_decoder* decoder = alzw_frame_decoder_create();
  alzw_in_buffer in;
  alzw_out_buffer out;
  alzw_status status = ALZW_NEEDS_INPUT;
  size_t frame_size = 0, at;
  CHECK(plain != NULL && one_shot != NULL && frames != NULL && restored != NULL);
  CHECK(encoder != NULL && decoder != NULL);

  CHECK(alzw_level_options(9).auto_settings && !six.auto_settings);
  CHECK(alzw_level_options(8).block_size == 32u << 20 && six.block_size == 16u << 20);
  CHECK(alzw_level_settings(1).adaptive && alzw_level_settings(1).max_width == 12);
  CHECK(alzw_level_settings(ALZW_DEFAULT_LEVEL).max_width == six.settings.max_width);

  options.block_size = 16384; /* four blocks */
  options.workers = 2;
  header = alzw_default_frame_header(); /* no content size */
  header.settings = options.settings;
  header.block_size = options.block_size;
  CHECK_STATUS(ALZW_OK, alzw_compress_frame(plain, size, &header, one_shot, 2 * size, &frame_size));

  out.dst = frames;
  out.size = 2 * size;
  out.pos = 0;
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_frame_encoder_finish(encoder, &out));
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_start(encoder, &options));
  for (at = 0; at < size && status == ALZW_NEEDS_INPUT; ++at) {
    in.src = plain + at;
    in.size = 1;
    in.pos = 0;
    do {
      out.size = out.pos + 1;
      status = alzw_frame_encoder_compress(encoder, &in, &out);
    } while (status == ALZW_NEEDS_OUTPUT);
  }
  CHECK_STATUS(ALZW_NEEDS_INPUT, status);
  do {
    out.size = out.pos + 1;
  } while ((status = alzw_frame_encoder_finish(encoder, &out)) == ALZW_NEEDS_OUTPUT);
  CHECK_STATUS(ALZW_OK, status);
  CHECK(out.pos == frame_size && memcmp(frames, one_shot, frame_size) == 0);
  CHECK(alzw_frame_encoder_blocks(encoder) == 4 && alzw_frame_encoder_plain_in(encoder) == size);
  CHECK(alzw_frame_encoder_checksum(encoder) == alzw_frame_checksum(plain, size));
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_frame_encoder_compress(encoder, &in, &out));
  memcpy(frames + frame_size, one_shot, frame_size);

  /* One frame, then the input goes on: in.pos stops right after it. */
  CHECK(!alzw_frame_decoder_header(decoder, &read_header));
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start(decoder, 3, 1));
  in.src = frames;
  in.size = 2 * frame_size;
  in.pos = 0;
  out.dst = restored;
  out.size = 2 * size;
  out.pos = 0;
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK(in.pos == frame_size && out.pos == size && memcmp(restored, plain, size) == 0);
  CHECK(alzw_frame_decoder_header(decoder, &read_header) && read_header.block_size == 16384 &&
        read_header.settings.max_width == options.settings.max_width);
  CHECK(alzw_frame_decoder_checksum(decoder) == alzw_frame_checksum(plain, size));

  /* Both frames as one stream. */
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start(decoder, 0, 0));
  in.pos = 0;
  out.pos = 0;
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK(out.pos == 2 * size && memcmp(restored + size, plain, size) == 0);
  CHECK(alzw_frame_decoder_frames(decoder) == 2 && alzw_frame_decoder_blocks(decoder) == 8 &&
        alzw_frame_decoder_frame_in(decoder) == 2 * frame_size &&
        alzw_frame_decoder_plain_out(decoder) == 2 * size);

  /* Damage: cut short, a flipped payload byte, and bytes that are no frame. */
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start(decoder, 0, 0));
  in.size = frame_size - 1;
  in.pos = 0;
  out.pos = 0;
  CHECK_STATUS(ALZW_FRAME_CUT_SHORT, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK_STATUS(ALZW_FRAME_CUT_SHORT, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  frames[frame_size / 2] ^= 0x10;
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start(decoder, 2, 0));
  in.size = frame_size;
  in.pos = 0;
  out.pos = 0;
  status = alzw_frame_decoder_decompress(decoder, &in, &out, 1);
  CHECK(status == ALZW_BAD_BLOCK || status == ALZW_BAD_CHECKSUM);
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start(decoder, 0, 0));
  in.src = kTobeText;
  in.size = sizeof kTobeText;
  in.pos = 0;
  CHECK_STATUS(ALZW_NOT_A_FRAME, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK(!alzw_is_frame(kTobeText, sizeof kTobeText) && alzw_is_frame(one_shot, frame_size));

  /* Options no encoder takes, null handles and buffers. */
  options.block_size = 0;
  CHECK_STATUS(ALZW_BAD_BLOCK_SIZE, alzw_frame_encoder_start(encoder, &options));
  options.block_size = 4096;
  options.settings.max_width = 25;
  CHECK_STATUS(ALZW_BAD_SETTINGS, alzw_frame_encoder_start(encoder, &options));
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_frame_encoder_compress(encoder, &in, &out));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_encoder_start(encoder, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_encoder_start(NULL, &options));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_encoder_compress(encoder, NULL, &out));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_encoder_finish(encoder, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_decoder_start(NULL, 0, 0));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_decoder_decompress(decoder, &in, NULL, 1));
  CHECK(alzw_frame_encoder_frame_out(NULL) == 0 && alzw_frame_decoder_plain_out(NULL) == 0 &&
        !alzw_frame_decoder_header(NULL, NULL));
  CHECK(alzw_compress_bound(0, NULL) == 3 && alzw_frame_bound(10, 4096, NULL) == 0);
  alzw_frame_encoder_free(NULL);
  alzw_frame_decoder_free(NULL);
  alzw_frame_encoder_free(encoder);
  alzw_frame_decoder_free(decoder);
  free(plain);
  free(one_shot);
  free(frames);
  free(restored);
}

/* Runs each pair of settings through both validators, both coders and the one-shot calls. The
   narrow check takes widths 9 to 16, the wide one 9 to 24, and the rows sit on either side of
   those limits. An interval of 0 is refused, yet a negative one is accepted. */
static void test_bad_settings(void) {
  static const struct {
    int max_width;
    int32_t check_interval;
    alzw_status narrow; /* alzw_settings_validate */
    alzw_status status; /* alzw_settings_validate_wide and the coders */
    /* The frame calls report ALZW_BAD_SETTINGS for a bad width and a bad interval alike, so this
       column cannot tell the two apart. */
    alzw_status frame_status;
  } cases[] = {
      {8, 10, ALZW_BAD_MAX_WIDTH, ALZW_BAD_MAX_WIDTH, ALZW_BAD_SETTINGS},
      {17, 10, ALZW_BAD_MAX_WIDTH, ALZW_OK, ALZW_OK},
      {24, 10, ALZW_BAD_MAX_WIDTH, ALZW_OK, ALZW_OK},
      {25, 10, ALZW_BAD_MAX_WIDTH, ALZW_BAD_MAX_WIDTH, ALZW_BAD_SETTINGS},
      {12, 0, ALZW_BAD_CHECK_INTERVAL, ALZW_BAD_CHECK_INTERVAL, ALZW_BAD_SETTINGS},
      {0, 0, ALZW_BAD_MAX_WIDTH, ALZW_BAD_MAX_WIDTH,
       ALZW_BAD_SETTINGS}, /* the width is checked first */
      {16, -3, ALZW_OK, ALZW_OK, ALZW_OK},
  };
  size_t i;
  /* One encoder and one decoder serve all rows, so the test also shows that a refused start does
     not keep a later good one from working. */
  alzw_encoder* encoder = alzw_encoder_create();
  alzw_decoder* decoder = alzw_decoder_create();
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    alzw_frame_header header = alzw_default_frame_header();
    unsigned char out[256];
    size_t size;
    header.settings.max_width = cases[i].max_width;
    header.settings.check_interval = cases[i].check_interval;
    CHECK_STATUS(cases[i].narrow, alzw_settings_validate(&header.settings));
    CHECK_STATUS(cases[i].status, alzw_settings_validate_wide(&header.settings));
    CHECK_STATUS(cases[i].status, alzw_encoder_start(encoder, &header.settings));
    CHECK_STATUS(cases[i].status, alzw_decoder_start(decoder, &header.settings));
    CHECK_STATUS(cases[i].status, alzw_compress("ab", 2, &header.settings, out, sizeof out, &size));
    CHECK_STATUS(cases[i].frame_status,
                 alzw_compress_frame("ab", 2, &header, out, sizeof out, &size));
  }
  {
    alzw_frame_header header = alzw_default_frame_header();
    unsigned char out[256];
    size_t size;
    /* The block size is tried just outside both ends of its range, 0 and one more than the
       maximum, with settings left at their valid defaults. */
    header.block_size = 0;
    CHECK_STATUS(ALZW_BAD_BLOCK_SIZE,
                 alzw_compress_frame("ab", 2, &header, out, sizeof out, &size));
    header.block_size = ALZW_MAX_BLOCK_SIZE + 1;
    CHECK_STATUS(ALZW_BAD_BLOCK_SIZE,
                 alzw_compress_frame("ab", 2, &header, out, sizeof out, &size));
  }
  alzw_encoder_free(encoder);
  alzw_decoder_free(decoder);
}

/* A level that does not exist is refused by every call its settings or options reach, also
 * with the caller's own settings put in: never coded as some other level. */
static void test_levels_outside_one_to_nine(void) {
  static const int levels[] = {0, 10, 19, -3};
  size_t i;
  alzw_frame_encoder* frames = alzw_frame_encoder_create();
  alzw_encoder* encoder = alzw_encoder_create();
  CHECK(frames != NULL && encoder != NULL);
  for (i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
    alzw_frame_options options = alzw_level_options(levels[i]);
    alzw_settings settings = alzw_level_settings(levels[i]);
    alzw_frame_header header = alzw_default_frame_header();
    unsigned char out[256];
    size_t size = 1;
    const int failed_before = failures;
    CHECK_STATUS(ALZW_BAD_SETTINGS, alzw_frame_encoder_start(frames, &options));
    header.settings = options.settings;
    header.block_size = options.block_size;
    CHECK_STATUS(ALZW_BAD_SETTINGS, alzw_compress_frame("ab", 2, &header, out, sizeof out, &size));
    CHECK(size == 0);
    CHECK_STATUS(ALZW_BAD_MAX_WIDTH, alzw_settings_validate_wide(&settings));
    CHECK_STATUS(ALZW_BAD_MAX_WIDTH, alzw_encoder_start(encoder, &settings));
    options.settings = alzw_default_settings();
    CHECK_STATUS(ALZW_BAD_BLOCK_SIZE, alzw_frame_encoder_start(frames, &options));
    if (failures != failed_before) fprintf(stderr, "  (at level %d)\n", levels[i]);
  }
  alzw_frame_encoder_free(frames);
  alzw_encoder_free(encoder);
}

static void test_null_and_misuse(void) {
  alzw_settings settings = alzw_default_settings();
  alzw_encoder* encoder = alzw_encoder_create();
  alzw_decoder* decoder = alzw_decoder_create();
  unsigned char byte = 'x';
  alzw_in_buffer in;
  alzw_out_buffer out, past;
  size_t size;
  in.src = &byte;
  in.size = 1;
  in.pos = 0;
  out.dst = &byte;
  out.size = 1;
  out.pos = 0;
  /* A copy of out whose position, 2, lies beyond its size, 1. Taking size minus pos there would
     wrap around to a huge amount of space, so the coders have to refuse it. */
  past = out;
  past.pos = 2;

  alzw_encoder_free(NULL);
  alzw_decoder_free(NULL);
  /* These calls return nothing, so the test is simply that they come back with a null handle. */
  alzw_encoder_set_threads(NULL, 4, 0);
  alzw_decoder_set_threads(NULL, 4, 0);
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_settings_validate(NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_settings_validate_wide(NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_start(NULL, &settings));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_start(encoder, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_decoder_start(decoder, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_compress(NULL, &in, &out));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_compress(encoder, NULL, &out));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_compress(encoder, &in, NULL));
  /* The encoder has not been started at this point, so the expected status also shows that
     arguments are checked before the coder's state. */
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_finish(encoder, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_encoder_finish(encoder, &past));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_decoder_decompress(NULL, &in, &out, 1));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_decoder_decompress(decoder, &in, NULL, 1));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_decoder_decompress(decoder, &in, &past, 1));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_compress(NULL, 1, &settings, &byte, 1, &size));
  /* A null destination is refused only when it claims to have space. With a capacity of 0 the same
     call is the size query of test_known_bytes. */
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_compress(&byte, 1, &settings, NULL, 1, &size));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_compress(&byte, 1, &settings, &byte, 1, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_decompress(&byte, 1, NULL, &byte, 1, &size, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_compress_frame(&byte, 1, NULL, &byte, 1, &size));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_decompress_frame(NULL, 1, &byte, 1, &size, NULL));
  CHECK(alzw_encoder_plain_bits(NULL) == 0 && alzw_decoder_prune_attempts(NULL) == 0 &&
        alzw_decoder_bad_code(NULL) == 0);

  /* A coder that was never started, or whose stream has ended. */
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_encoder_compress(encoder, &in, &out));
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_decoder_decompress(decoder, &in, &out, 1));
  /* Refused calls must not move the buffers. The part below relies on it, as it reuses out without
     setting pos. */
  CHECK(in.pos == 0 && out.pos == 0);
  /* The empty input, with null buffers that have nothing to read. */
  {
    unsigned char packed[8];
    alzw_in_buffer none;
    none.src = NULL;
    none.size = 0;
    none.pos = 0;
    out.dst = packed;
    out.size = sizeof packed;
    CHECK_STATUS(ALZW_OK, alzw_encoder_start(encoder, &settings));
    CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_encoder_compress(encoder, &none, &out));
    CHECK_STATUS(ALZW_OK, alzw_encoder_finish(encoder, &out));
    /* Even an empty input makes a stream with an end of its own. Nothing has to be written when
       restoring it, so a null buffer without space ends well instead of asking for output. */
    CHECK_STATUS(ALZW_END_OF_STREAM,
                 alzw_decompress(packed, out.pos, &settings, NULL, 0, &size, NULL));
    CHECK(size == 0);
  }
  alzw_encoder_free(encoder);
  alzw_decoder_free(decoder);
}

static void test_names_and_version(void) {
  /* Every status with the number a program built against an older release knows it by. */
  static const struct {
    alzw_status status;
    int number;
  } all[] = {{ALZW_OK, 0},
             {ALZW_NEEDS_INPUT, 1},
             {ALZW_NEEDS_OUTPUT, 2},
             {ALZW_END_OF_STREAM, 3},
             {ALZW_CUT_SHORT, 4},
             {ALZW_BAD_CODE, 5},
             {ALZW_BAD_MAX_WIDTH, 6},
             {ALZW_BAD_CHECK_INTERVAL, 7},
             {ALZW_NO_MEMORY, 8},
             {ALZW_NOT_STARTED, 9},
             {ALZW_BAD_ARGUMENT, 10},
             {ALZW_NOT_A_FRAME, 20},
             {ALZW_BAD_VERSION, 21},
             {ALZW_BAD_HEADER, 22},
             {ALZW_BAD_BLOCK, 23},
             {ALZW_BAD_TRAILER, 24},
             {ALZW_BAD_CHECKSUM, 25},
             {ALZW_FRAME_CUT_SHORT, 26},
             {ALZW_TRAILING_DATA, 27},
             {ALZW_BAD_SETTINGS, 28},
             {ALZW_BAD_BLOCK_SIZE, 29},
             {ALZW_SIZE_MISMATCH, 30},
             {ALZW_MEMORY_LIMIT, 31},
             {ALZW_UNSUPPORTED, 32}};
  const size_t count = sizeof all / sizeof all[0];
  size_t i, j;
  char expected[32];
  for (i = 0; i < count; ++i) {
    CHECK((int)all[i].status == all[i].number);
    CHECK(strcmp(alzw_status_name(all[i].status), "unknown") != 0);
    CHECK(strcmp(alzw_describe(all[i].status), "unknown status") != 0);
    for (j = 0; j < i; ++j) {
      CHECK(strcmp(alzw_status_name(all[i].status), alzw_status_name(all[j].status)) != 0);
      CHECK(strcmp(alzw_describe(all[i].status), alzw_describe(all[j].status)) != 0);
    }
  }
  /* Numbers between them name nothing. */
  CHECK(strcmp(alzw_status_name((alzw_status)11), "unknown") == 0);
  CHECK(strcmp(alzw_describe((alzw_status)19), "unknown status") == 0);
  CHECK(strcmp(alzw_describe((alzw_status)40), "unknown status") == 0);
  CHECK(strcmp(alzw_status_name(ALZW_BAD_CHECK_INTERVAL), "bad_check_interval") == 0);
  CHECK(strcmp(alzw_describe(ALZW_BAD_MAX_WIDTH), "maximum code width out of range") == 0);
  CHECK(strcmp(alzw_status_name((alzw_status)99), "unknown") == 0);
  CHECK(strcmp(alzw_describe((alzw_status)-1), "unknown status") == 0);

  CHECK(strcmp(alzw_version_string(), ALZW_TEST_VERSION) == 0);
  snprintf(expected, sizeof expected, "%u.%u.%u", alzw_version_number() / 10000,
           alzw_version_number() / 100 % 100, alzw_version_number() % 100);
  CHECK(strcmp(expected, ALZW_TEST_VERSION) == 0);
}

/* Walks a frame's blocks without restoring them, then restores each block on its own: they join
 * into the plain bytes, and each block's start alone is theirs. The frame has a stored block
 * (random bytes) among coded ones. Returns the number of blocks, or 0 when the walk failed; *status
 * is the walk's last status. */
static size_t walk_and_restore(const unsigned char* frame, size_t frame_size,
                               unsigned char* restored, size_t capacity, size_t* restored_size,
                               alzw_status* status) {
  /* The reader only steps through the frame's parts and never sees a payload. This function keeps
     its own offset, at, which has to move in step with the reader for each part. */
  alzw_frame_reader* reader = alzw_frame_reader_create();
  size_t at = 0, blocks = 0;
  *restored_size = 0;
  *status = ALZW_OK;
  CHECK(reader != NULL);
  while (*status == ALZW_OK && alzw_frame_reader_part(reader) != ALZW_PART_DONE) {
    if (alzw_frame_reader_part(reader) == ALZW_PART_PAYLOAD) {
      alzw_block_info info;
      size_t written = 0;
      alzw_frame_reader_block(reader, &info);
      CHECK(info.packed_size == alzw_frame_reader_wanted(reader));
      /* During a payload the reader takes no bytes, since the payload is to be skipped. The
         refused call must leave the reader usable, as skip_payload is called on it afterwards. */
      CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_reader_take(reader, frame + at, info.packed_size));
      /* Leaves before a payload that would reach past the end of the frame's bytes is read. This
         also keeps at no larger than frame_size, which the subtraction further down depends on. */
      if (at + info.packed_size > frame_size) break;
      CHECK_STATUS(ALZW_OK, alzw_restore_block(&info, frame + at, info.packed_size,
                                               restored + *restored_size, capacity - *restored_size,
                                               &written));
      {
        /* Each block has to hold at least 100 plain bytes, as the size check below wants this
           buffer full. Callers with smaller blocks would need a smaller one. */
        unsigned char start[100];
        size_t start_size = 0;
        CHECK_STATUS(ALZW_OK, alzw_restore_block_start(&info, frame + at, info.packed_size, start,
                                                       sizeof start, &start_size));
        CHECK(start_size == sizeof start &&
              memcmp(start, restored + *restored_size, start_size) == 0);
      }
      *restored_size += written;
      /* The payload's bytes were read by alzw_restore_block and not through the reader, so the
         offset is moved here by hand. */
      at += info.packed_size;
      ++blocks;
      *status = alzw_frame_reader_skip_payload(reader);
    } else {
      size_t wanted = alzw_frame_reader_wanted(reader);
      /* At the end of a cut frame the reader gets fewer bytes than it wants. That is how it learns
         of the cut, and reading stays inside the buffer. */
      if (wanted > frame_size - at) wanted = frame_size - at;
      *status = alzw_frame_reader_take(reader, frame + at, wanted);
      at += wanted;
    }
  }
  if (*status == ALZW_OK) CHECK(alzw_frame_reader_frame_size(reader) == frame_size);
  alzw_frame_reader_free(reader);
  /* A failed walk returns 0 even when some blocks were restored before it failed; those bytes stay
     in restored. */
  return *status == ALZW_OK ? blocks : 0;
}

static void test_frame_walk(void) {
  const size_t size = 50000;
  unsigned char* plain = make_text(size);
  unsigned char* frame = malloc(2 * size);
  unsigned char* restored = malloc(size);
  alzw_frame_header header = alzw_default_frame_header();
  alzw_frame_header read_header;
  alzw_frame_reader* reader = alzw_frame_reader_create();
  alzw_block_info info;
  alzw_status status;
  size_t frame_size = 0, restored_size = 0, i;
  unsigned seed = 1;
  CHECK(plain != NULL && frame != NULL && restored != NULL && reader != NULL);
  for (i = 20000; i < 30000; ++i) {
    seed = seed * 1103515245u + 12345u;
    plain[i] = (unsigned char)(seed >> 16);
  }
  header.block_size = 10000; /* five blocks, the third stored */
  CHECK_STATUS(ALZW_OK, alzw_compress_frame(plain, size, &header, frame, 2 * size, &frame_size));
  CHECK(walk_and_restore(frame, frame_size, restored, size, &restored_size, &status) == 5);
  CHECK(restored_size == size && memcmp(restored, plain, size) == 0);

  /* The header, a block's facts and the trailer's checksum as the reader sees them. */
  CHECK(!alzw_frame_reader_header(reader, &read_header));
  /* The header's first 6 bytes (magic, version, flags), then the rest they tell. */
  CHECK(alzw_frame_reader_wanted(reader) == 6);
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_take(reader, frame, 6));
  CHECK(alzw_frame_reader_wanted(reader) == 26);
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_take(reader, frame + 6, 26));
  CHECK(alzw_frame_reader_header(reader, &read_header) && read_header.block_size == 10000);
  /* The block's plain check (18 bytes), then its header. */
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_take(reader, frame + 32, 2));
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_take(reader, frame + 34, 16));
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_take(reader, frame + 50, 2));
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_take(reader, frame + 52, 12));
  alzw_frame_reader_block(reader, &info);
  CHECK(info.kind == ALZW_BLOCK_CODED && info.plain_size == 10000 && !info.own_settings &&
        info.settings.max_width == header.settings.max_width && info.has_plain_check &&
        info.plain_check == (uint32_t)alzw_frame_checksum(plain, 10000));
  CHECK_STATUS(ALZW_OK, alzw_frame_reader_skip_payload(reader));
  CHECK_STATUS(ALZW_BAD_BLOCK, alzw_frame_reader_skip_payload(reader));
  alzw_frame_reader_free(reader);
  reader = alzw_frame_reader_create();
  CHECK(walk_and_restore(frame, frame_size, restored, size, &restored_size, &status) == 5);

  /* A payload restored alone: too little room, damaged, cut, or described wrongly. */
  {
    const unsigned char* payload = frame + 32 + 18 + 14;
    alzw_frame_reader_take(reader, frame, 6);
    alzw_frame_reader_take(reader, frame + 6, 26);
    alzw_frame_reader_take(reader, frame + 32, 2);
    alzw_frame_reader_take(reader, frame + 34, 16);
    alzw_frame_reader_take(reader, frame + 50, 2);
    alzw_frame_reader_take(reader, frame + 52, 12);
    alzw_frame_reader_block(reader, &info);
    CHECK_STATUS(ALZW_NEEDS_OUTPUT,
                 alzw_restore_block(&info, payload, info.packed_size, NULL, 0, &restored_size));
    CHECK(restored_size == 10000);
    CHECK_STATUS(ALZW_BAD_BLOCK, alzw_restore_block(&info, payload, info.packed_size / 2, restored,
                                                    size, &restored_size));
    /* Its start alone, coded and stored (the third block), and a start the payload lacks. */
    {
      const size_t counts[] = {0, 1, 777, 10000, 20000};
      size_t k;
      for (k = 0; k < 5; ++k) {
        CHECK_STATUS(ALZW_OK, alzw_restore_block_start(&info, payload, info.packed_size, restored,
                                                       counts[k], &restored_size));
        CHECK(restored_size == (counts[k] < 10000 ? counts[k] : 10000) &&
              memcmp(restored, plain, restored_size) == 0);
      }
      CHECK_STATUS(ALZW_BAD_BLOCK,
                   alzw_restore_block_start(&info, payload, 20, restored, 5000, &restored_size));
      CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_restore_block_start(&info, payload, info.packed_size,
                                                               NULL, 5, &restored_size));
    }
    /* Sound bytes its plain check refuses; without a check they restore. */
    info.plain_check ^= 1;
    CHECK_STATUS(ALZW_BAD_BLOCK, alzw_restore_block(&info, payload, info.packed_size, restored,
                                                    size, &restored_size));
    info.has_plain_check = 0;
    CHECK_STATUS(ALZW_OK, alzw_restore_block(&info, payload, info.packed_size, restored, size,
                                             &restored_size));
    info.plain_size -= 1;
    CHECK_STATUS(ALZW_BAD_BLOCK, alzw_restore_block(&info, payload, info.packed_size, restored,
                                                    size, &restored_size));
    info.kind = 0;
    CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_restore_block(&info, payload, info.packed_size, restored,
                                                       size, &restored_size));
    CHECK_STATUS(ALZW_BAD_ARGUMENT,
                 alzw_restore_block(NULL, payload, 1, restored, size, &restored_size));
  }

  /* Damage the walk finds: a block header's bit, a cut, not a frame. */
  frame[32 + 5] ^= 0x01;
  CHECK(walk_and_restore(frame, frame_size, restored, size, &restored_size, &status) == 0);
  CHECK_STATUS(ALZW_BAD_BLOCK, status);
  frame[32 + 5] ^= 0x01;
  CHECK(walk_and_restore(frame, frame_size - 1, restored, size, &restored_size, &status) == 0);
  CHECK_STATUS(ALZW_FRAME_CUT_SHORT, status);
  CHECK(walk_and_restore(kTobeText, sizeof kTobeText, restored, size, &restored_size, &status) ==
        0);
  CHECK_STATUS(ALZW_NOT_A_FRAME, status);
  CHECK(alzw_frame_reader_part(NULL) == ALZW_PART_DONE && alzw_frame_reader_wanted(NULL) == 0);
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_reader_take(NULL, frame, 1));
  alzw_frame_reader_free(NULL);
  alzw_frame_reader_free(reader);
  free(plain);
  free(frame);
  free(restored);
}

/* What compress -c writes for "TOBEORNOTTOBEORTOBEORNOT": header 1F 9D 90 (block mode, 16 bits). */
static const unsigned char kTobeZ[] = {0x1f, 0x9d, 0x90, 0x54, 0x9e, 0x08, 0x29,
                                       0xf2, 0x44, 0x8a, 0x93, 0x27, 0x54, 0x02,
                                       0x0e, 0x2c, 0xa8, 0x90, 0xa0, 0x41, 0x84};

/* Restores the first `size` bytes of `z` with at most `piece` input bytes and bytes of room a
 * call; returns the last status, the restored bytes in `plain`. */
static alzw_status z_decode(alzw_z_decoder* decoder, const unsigned char* z, size_t size,
                            size_t piece, unsigned char* plain, size_t capacity, size_t* written) {
  alzw_in_buffer in;
  alzw_out_buffer out;
  alzw_status status;
  size_t taken = 0;
  *written = 0;
  CHECK_STATUS(ALZW_OK, alzw_z_decoder_start(decoder));
  for (;;) {
    const size_t n = size - taken < piece ? size - taken : piece;
    const size_t room = capacity - *written < piece ? capacity - *written : piece;
    in.src = z + taken;
    in.size = n;
    in.pos = 0;
    out.dst = plain + *written;
    out.size = room;
    out.pos = 0;
    status = alzw_z_decoder_decompress(decoder, &in, &out, taken + n == size);
    taken += in.pos;
    *written += out.pos;
    if (status != ALZW_NEEDS_INPUT && status != ALZW_NEEDS_OUTPUT) return status;
  }
}

static void test_z_decoder(void) {
  alzw_z_decoder* decoder = alzw_z_decoder_create();
  unsigned char plain[64];
  unsigned char damaged[sizeof kTobeZ];
  alzw_in_buffer in = {kTobeZ, sizeof kTobeZ, 0};
  alzw_out_buffer out = {plain, sizeof plain, 0};
  size_t written;
  size_t piece;
  CHECK(decoder != NULL);
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_z_decoder_decompress(decoder, &in, &out, 1));
  for (piece = 1; piece <= sizeof plain; piece *= 4) {
    CHECK_STATUS(ALZW_OK,
                 z_decode(decoder, kTobeZ, sizeof kTobeZ, piece, plain, sizeof plain, &written));
    CHECK(written == sizeof kTobeText - 1 && memcmp(plain, kTobeText, written) == 0);
  }
  /* A cut inside a code (13 bytes: eight 9-bit codes and 8 bits of the ninth) is told from
   * damage; the bytes before it are the file's. */
  CHECK_STATUS(ALZW_CUT_SHORT, z_decode(decoder, kTobeZ, 13, 64, plain, sizeof plain, &written));
  CHECK(written < sizeof kTobeText - 1 && memcmp(plain, kTobeText, written) == 0);
  CHECK_STATUS(ALZW_CUT_SHORT, z_decode(decoder, kTobeZ, 2, 64, plain, sizeof plain, &written));
  memcpy(damaged, kTobeZ, sizeof kTobeZ);
  damaged[1] = 0x9e;
  CHECK_STATUS(ALZW_NOT_A_FRAME,
               z_decode(decoder, damaged, sizeof damaged, 64, plain, sizeof plain, &written));
  damaged[1] = 0x9d;
  damaged[2] = 0x90 | 0x20;
  CHECK_STATUS(ALZW_BAD_HEADER,
               z_decode(decoder, damaged, sizeof damaged, 64, plain, sizeof plain, &written));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_z_decoder_start(NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_z_decoder_decompress(decoder, NULL, &out, 1));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_z_decoder_decompress(decoder, &in, NULL, 1));
  alzw_z_decoder_free(decoder);
  alzw_z_decoder_free(NULL);
}

/* Everything the decoder restores of frame[0, size) with the input not yet ended. */
static size_t restore_so_far(const unsigned char* frame, size_t size, unsigned workers,
                             unsigned char* restored, size_t capacity) {
  alzw_frame_decoder* decoder = alzw_frame_decoder_create();
  alzw_frame_decoder_options options = alzw_default_frame_decoder_options();
  alzw_in_buffer in;
  alzw_out_buffer out;
  CHECK(decoder != NULL);
  options.workers = workers;
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start_with(decoder, &options));
  in.src = frame;
  in.size = size;
  in.pos = 0;
  out.dst = restored;
  out.size = capacity;
  out.pos = 0;
  CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_frame_decoder_decompress(decoder, &in, &out, 0));
  CHECK(in.pos == size);
  alzw_frame_decoder_free(decoder);
  return out.pos;
}

/* Flush, cancel, the content size, the refused block, the decoder's options and the
 * memory estimates. */
static void test_frame_control(void) {
  const size_t size = 50000;
  unsigned char* plain = make_text(size);
  unsigned char* frame = malloc(2 * size);
  unsigned char* restored = malloc(2 * size);
  alzw_frame_options options = alzw_level_options(3);
  alzw_frame_options six = alzw_level_options(6);
  alzw_frame_options nine = alzw_level_options(9);
  alzw_frame_decoder_options reading = alzw_default_frame_decoder_options();
  alzw_frame_encoder* encoder = alzw_frame_encoder_create();
  alzw_frame_decoder* decoder = alzw_frame_decoder_create();
  alzw_in_buffer in;
  alzw_out_buffer out;
  uint64_t content_size = 1, needed = 1;
  uint32_t refused = 1;
  int has_size = 1;
  size_t frame_size = 0, flushed;
  CHECK(plain != NULL && frame != NULL && restored != NULL && encoder != NULL && decoder != NULL);

  /* A flush in the middle of a block: the frame so far restores every byte given. */
  options.block_size = 16384;
  options.workers = 2;
  options.has_content_size = 1;
  options.content_size = size;
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_start(encoder, &options));
  in.src = plain;
  in.size = 20000;
  in.pos = 0;
  out.dst = frame;
  out.size = 2 * size;
  out.pos = 0;
  CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_frame_encoder_compress(encoder, &in, &out));
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_flush(encoder, &out));
  flushed = out.pos;
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_flush(encoder, &out));
  CHECK(out.pos == flushed && alzw_frame_encoder_blocks(encoder) == 2);
  CHECK(restore_so_far(frame, flushed, 0, restored, 2 * size) == 20000);
  CHECK(memcmp(restored, plain, 20000) == 0);
  CHECK(restore_so_far(frame, flushed, 2, restored, 2 * size) == 20000);
  CHECK(memcmp(restored, plain, 20000) == 0);
  in.size = size;
  CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_frame_encoder_compress(encoder, &in, &out));
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_finish(encoder, &out));
  frame_size = out.pos;
  CHECK_STATUS(ALZW_OK,
               alzw_decompress_frame(frame, frame_size, restored, 2 * size, &flushed, NULL));
  CHECK(flushed == size && memcmp(restored, plain, size) == 0);

  /* The content size from the header alone. */
  CHECK_STATUS(ALZW_OK, alzw_frame_content_size(frame, frame_size, &has_size, &content_size));
  CHECK(has_size && content_size == size);
  CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_frame_content_size(frame, 39, &has_size, &content_size));
  CHECK(!has_size && content_size == 0);
  CHECK_STATUS(ALZW_NOT_A_FRAME,
               alzw_frame_content_size(kTobeText, sizeof kTobeText, &has_size, &content_size));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_content_size(frame, frame_size, NULL, &content_size));

  /* Cancelled with -9's blocks in flight: the encoder is not started, and starts again. */
  nine.workers = 2;
  nine.block_size = 1u << 20;
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_start(encoder, &nine));
  in.pos = 0;
  out.pos = 0;
  CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_frame_encoder_compress(encoder, &in, &out));
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_cancel(encoder));
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_frame_encoder_flush(encoder, &out));
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_frame_encoder_finish(encoder, &out));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_encoder_cancel(NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_encoder_flush(NULL, &out));
  CHECK_STATUS(ALZW_OK, alzw_frame_encoder_start(encoder, &nine));
  CHECK_STATUS(ALZW_NEEDS_INPUT, alzw_frame_encoder_compress(encoder, &in, &out));
  alzw_frame_encoder_free(encoder); /* with its blocks in flight */

  /* The decoder's options: the defaults, and a memory limit that refuses a block. */
  CHECK(reading.workers == 0 && !reading.single_frame && reading.memory_limit == 1280u << 20);
  CHECK(!alzw_frame_decoder_refused_block(decoder, &refused, &needed) && refused == 0 &&
        needed == 0);
  options.has_content_size = 0;
  options.workers = 0;
  {
    alzw_frame_header header = alzw_default_frame_header();
    header.settings = options.settings;
    header.block_size = options.block_size;
    CHECK_STATUS(ALZW_OK, alzw_compress_frame(plain, size, &header, frame, 2 * size, &frame_size));
  }
  reading.memory_limit = 1;
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start_with(decoder, &reading));
  in.src = frame;
  in.size = frame_size;
  in.pos = 0;
  out.dst = restored;
  out.size = 2 * size;
  out.pos = 0;
  CHECK_STATUS(ALZW_MEMORY_LIMIT, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK(alzw_frame_decoder_refused_block(decoder, &refused, &needed) && refused == 16384 &&
        needed > 16384);
  CHECK(alzw_frame_decoder_memory(&options, &reading) == 1);
  reading.memory_limit = 0; /* the estimate without a limit, then as the limit */
  reading.memory_limit = alzw_frame_decoder_memory(&options, &reading);
  CHECK(reading.memory_limit >= needed);
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_start_with(decoder, &reading));
  in.pos = 0;
  out.pos = 0;
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK(out.pos == size && memcmp(restored, plain, size) == 0);
  CHECK_STATUS(ALZW_OK, alzw_frame_decoder_cancel(decoder));
  CHECK_STATUS(ALZW_NOT_STARTED, alzw_frame_decoder_decompress(decoder, &in, &out, 1));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_decoder_start_with(decoder, NULL));
  CHECK_STATUS(ALZW_BAD_ARGUMENT, alzw_frame_decoder_cancel(NULL));

  /* The estimates: -6's encoder tables are 33 bytes a code of a 262,147-code table, and
   * its frame encoder holds two rooms of a block, its plain check and its header beside them. */
  CHECK(alzw_encoder_memory(&six.settings) == 33 * (size_t)262147);
  CHECK(alzw_frame_encoder_memory(&six) ==
        2 * ((16u << 20) + 50) + (uint64_t)alzw_encoder_memory(&six.settings));
  CHECK(alzw_decoder_memory(&six.settings) > 0 && alzw_encoder_memory(NULL) == 0 &&
        alzw_decoder_memory(NULL) == 0 && alzw_frame_encoder_memory(NULL) == 0 &&
        alzw_frame_decoder_memory(&six, NULL) == 0);
  six.settings.max_width = 25;
  CHECK(alzw_encoder_memory(&six.settings) == 0 && alzw_frame_encoder_memory(&six) == 0 &&
        alzw_frame_decoder_memory(&six, &reading) == 0);

  alzw_frame_decoder_free(decoder);
  free(plain);
  free(frame);
  free(restored);
}

int main(void) {
  test_known_bytes();
  test_streaming_matches_one_shot();
  test_frames();
  test_frame_coders();
  test_frame_walk();
  test_frame_control();
  test_z_decoder();
  test_bad_settings();
  test_levels_outside_one_to_nine();
  test_null_and_misuse();
  test_names_and_version();
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all C API checks passed\n");
  return 0;
}
