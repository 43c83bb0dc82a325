#ifndef ALZW_ALZW_C_H
#define ALZW_ALZW_C_H

/* alzw from C (C99 or later, and C++): the calls of alzw/alzw.h, frame first
 * (one-shot into the caller's buffers, streaming, block by block), then the
 * raw headerless coders behind opaque handles, and the .Z reader. Every call
 * returns a status code: nothing prints, throws, aborts or keeps global state,
 * and an allocation that fails is ALZW_NO_MEMORY. A handle is used by one
 * thread at a time; separate handles may run at once.
 *
 * Streaming, as in alzw.h: each call reads in->src + in->pos up to in->size,
 * writes out->dst + out->pos up to out->size, and moves both pos fields on by
 * what it used. Any split of the input and of the output space, down to one
 * byte at a time, gives the same bytes as one call with everything.
 *
 *   alzw_frame_encoder* encoder = alzw_frame_encoder_create();
 *   alzw_frame_options options = alzw_level_options(ALZW_DEFAULT_LEVEL);
 *   if (!encoder || alzw_frame_encoder_start(encoder, &options) != ALZW_OK) ...;
 *   alzw_in_buffer in = {data, size, 0};
 *   alzw_out_buffer out = {buffer, sizeof buffer, 0};
 *   while (alzw_frame_encoder_compress(encoder, &in, &out) == ALZW_NEEDS_OUTPUT) {
 *     write out; out.pos = 0;
 *   }
 *   while (alzw_frame_encoder_finish(encoder, &out) == ALZW_NEEDS_OUTPUT) {
 *     write out; out.pos = 0;
 *   }
 *   write out;
 *   alzw_frame_encoder_free(encoder);
 */

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ALZW_API __attribute__((visibility("default")))
#else
#define ALZW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The values are fixed: a program built against one release reads them the
 * same with the next. Each is the value of the alzw::Status of the same name
 * (alzw.h numbers them so): 0 to 9 for every coder, 20 to 32 the frame's
 * (ALZW_UNSUPPORTED, 32, came in 0.4); a new one takes the next free value.
 * Two are C's own: ALZW_BAD_ARGUMENT (10), and ALZW_FRAME_CUT_SHORT (26), which
 * the frame calls return where the headerless stream and the .Z reader return
 * ALZW_CUT_SHORT. The .Z reader's own damage comes as the nearest: a wrong
 * magic as ALZW_NOT_A_FRAME, a wrong header as ALZW_BAD_HEADER, a code after a
 * full 9-bit table as ALZW_BAD_CODE. */
typedef enum alzw_status {
  ALZW_OK = 0,
  ALZW_NEEDS_INPUT = 1,        /* all input was consumed; give more (or finish / end the input) */
  ALZW_NEEDS_OUTPUT = 2,       /* the output space is full; give more room and call again */
  ALZW_END_OF_STREAM = 3,      /* the decoder met the end code inside the packed input */
  ALZW_CUT_SHORT = 4,          /* the input ended before its end code, or inside a .Z code */
  ALZW_BAD_CODE = 5,           /* a code no encoder writes there; see alzw_decoder_bad_code */
  ALZW_BAD_MAX_WIDTH = 6,      /* max_width is outside the call's range: see the validations */
  ALZW_BAD_CHECK_INTERVAL = 7, /* check_interval is 0 */
  ALZW_NO_MEMORY = 8,          /* an allocation failed */
  ALZW_NOT_STARTED = 9,        /* the coder is not started, or its stream has ended */
  ALZW_BAD_ARGUMENT = 10,      /* a null handle or buffer, or a buffer whose pos is past size */
  ALZW_NOT_A_FRAME = 20,       /* the first bytes are not the frame's magic number */
  ALZW_BAD_VERSION = 21,       /* a damaged version byte (0, or one a sound header does not have) */
  ALZW_BAD_HEADER = 22,        /* the frame header's checksum or one of its fields is wrong */
  ALZW_BAD_BLOCK = 23,         /* a block header or payload is wrong */
  ALZW_BAD_TRAILER = 24,       /* the trailer's fields are wrong */
  ALZW_BAD_CHECKSUM = 25,      /* the restored data's checksum is not the trailer's */
  ALZW_FRAME_CUT_SHORT = 26,   /* the frame ends before its trailer */
  ALZW_TRAILING_DATA = 27,     /* bytes follow the trailer, or the one-shot headerless stream */
  ALZW_BAD_SETTINGS = 28,      /* settings no coder accepts */
  ALZW_BAD_BLOCK_SIZE = 29,    /* a block size outside 1..ALZW_MAX_BLOCK_SIZE */
  ALZW_SIZE_MISMATCH = 30,     /* the input's size is not the content size the header records */
  ALZW_MEMORY_LIMIT = 31,      /* a block needs more memory than the decoder's limit, even alone */
  ALZW_UNSUPPORTED = 32        /* a newer frame version, flag or block kind: made by a newer alzw */
} alzw_status;

/* The enumerator's name without the prefix, in lower case ("needs_output"),
 * and a short English description; both never null, also for unknown values. */
ALZW_API const char* alzw_status_name(alzw_status status);
ALZW_API const char* alzw_describe(alzw_status status);

/* The library's version: major * 10000 + minor * 100 + patch, and "major.minor.patch". */
ALZW_API unsigned alzw_version_number(void);
ALZW_API const char* alzw_version_string(void);

/* The six coding settings; a packed stream does not record them. Start from
 * alzw_default_settings() (adaptive, 12 bits, 0, 0, 10, 0). */
typedef struct alzw_settings {
  int adaptive;            /* nonzero: prune the table when the ratio worsens */
  int max_width;           /* largest code width, 9..24 (see the validations) */
  uint32_t keep_threshold; /* a prune keeps strings used more often than this */
  int32_t keep_width;      /* a prune stops past 2^keep_width codes; 0 = max_width, below 8 = 9 */
  int32_t check_interval;  /* the ratio is checked every |check_interval| codes; not 0 */
  int32_t trigger_level;   /* a prune is tried when the worsening score is below this */
} alzw_settings;

ALZW_API alzw_settings alzw_default_settings(void);

/* ALZW_OK, ALZW_BAD_MAX_WIDTH or ALZW_BAD_CHECK_INTERVAL (the width is
 * checked first); ALZW_BAD_ARGUMENT for a null pointer. alzw_settings_validate
 * takes max_width 9..16, the nine-argument program's range; _wide takes
 * 9..24, what the coders and the frame calls accept. */
ALZW_API alzw_status alzw_settings_validate(const alzw_settings* settings);
ALZW_API alzw_status alzw_settings_validate_wide(const alzw_settings* settings);

/* The caller's input: src[pos, size) is still to be read. src may be null when pos == size. */
typedef struct alzw_in_buffer {
  const void* src;
  size_t size;
  size_t pos;
} alzw_in_buffer;

/* The caller's output space: dst[pos, size) may be written. dst may be null when pos == size. */
typedef struct alzw_out_buffer {
  void* dst;
  size_t size;
  size_t pos;
} alzw_out_buffer;

/* ---- Frames ----------------------------------------------------------------
 * The self-describing container of doc/FRAME.md: a header recording the
 * settings and the block size, blocks, and a trailer with the plain size and
 * the XXH64 of the plain data, so that a reader needs no settings and finds
 * any damage.
 *
 * The one-shot calls (these, alzw_restore_block and the headerless stream's
 * alzw_compress and alzw_decompress) write into dst[0, capacity) and set
 * *written. When the result does not fit, the call still runs to the end and
 * returns ALZW_NEEDS_OUTPUT with *written the size it needs; so dst null with
 * capacity 0 asks for the size. src may be null when src_size is 0. */

#define ALZW_MAX_BLOCK_SIZE (1u << 28)

typedef struct alzw_frame_header {
  alzw_settings settings;
  uint32_t block_size; /* the largest plain size of a block, 1..ALZW_MAX_BLOCK_SIZE */
  /* Nonzero: the header records content_size, the plain bytes of the frame;
   * a writer then refuses any other size (ALZW_SIZE_MISMATCH). Readers from
   * before this field refuse such a frame as a damaged header. */
  int has_content_size;
  uint64_t content_size;
} alzw_frame_header;

/* The default level's: settings TAK 18 0 0 1000 1, blocks of 16 MiB. */
ALZW_API alzw_frame_header alzw_default_frame_header(void);

/* The whole of src as one frame: ALZW_OK, ALZW_NEEDS_OUTPUT, ALZW_BAD_SETTINGS,
 * ALZW_BAD_BLOCK_SIZE, ALZW_NO_MEMORY or ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_compress_frame(const void* src, size_t src_size,
                                         const alzw_frame_header* header, void* dst,
                                         size_t capacity, size_t* written);

/* Restores the frame that is the whole of src straight into dst: ALZW_OK only
 * for a whole, undamaged frame (otherwise the bytes in dst are not to be
 * trusted), a frame status, ALZW_NEEDS_OUTPUT, ALZW_NO_MEMORY or
 * ALZW_BAD_ARGUMENT. When capacity is below the plain size, the headers and
 * trailer alone are walked and nothing is restored: ALZW_NEEDS_OUTPUT with that
 * size in *written, or the damage they show (payloads are not checked then).
 * `header`, when not null, receives the frame header once it has been read. */
ALZW_API alzw_status alzw_decompress_frame(const void* src, size_t src_size, void* dst,
                                           size_t capacity, size_t* written,
                                           alzw_frame_header* header);

/* The frame's checksum (XXH64, seed 0) of size bytes at data (null when size is 0). */
ALZW_API uint64_t alzw_frame_checksum(const void* data, size_t size);

/* The frame's magic number at the start of the bytes: nonzero when size >= 4
 * and they begin with A7 4C 5A 57. A prefix check only, as alzw::is_frame. */
ALZW_API int alzw_is_frame(const void* bytes, size_t size);

/* The content size the frame header at the start of the bytes records, from
 * the header alone, restoring nothing: ALZW_OK with *has_content_size nonzero
 * and *content_size set, or *has_content_size 0 when the header records none
 * (the size is unknown); ALZW_NEEDS_INPUT while size is shorter than the
 * header (at most 40 bytes); ALZW_NOT_A_FRAME, ALZW_BAD_VERSION,
 * ALZW_UNSUPPORTED or ALZW_BAD_HEADER as the frame decoder would find them;
 * ALZW_BAD_ARGUMENT for a null pointer. */
ALZW_API alzw_status alzw_frame_content_size(const void* bytes, size_t size, int* has_content_size,
                                             uint64_t* content_size);

/* The most bytes the headerless stream of plain_size bytes takes with
 * `settings` (only max_width counts; a null or refused one counts as 24), and
 * the most a frame of them takes in blocks of block_size with `settings`, with a
 * content size in its header or without (0 for
 * a null pointer or a header no encoder accepts). Both saturate at SIZE_MAX. */
ALZW_API size_t alzw_compress_bound(size_t plain_size, const alzw_settings* settings);
ALZW_API size_t alzw_frame_bound(size_t plain_size, uint32_t block_size,
                                 const alzw_settings* settings);

/* ---- Levels and the streaming frame coders ---------------------------------
 * The levels ALZW_MIN_LEVEL..ALZW_MAX_LEVEL are the program's -1 .. -9 (its
 * manual's LEVELS shows each one's coding). The frame coders stream as at the
 * top of this header, and any split gives the same frame as alzw_compress_frame
 * with the same header:
 *
 *   alzw_frame_encoder* encoder = alzw_frame_encoder_create();
 *   alzw_frame_options options = alzw_level_options(9);
 *   options.workers = 8;
 *   alzw_frame_encoder_start(encoder, &options);
 *   then alzw_frame_encoder_compress and _finish as at the top of this header.
 */

#define ALZW_MIN_LEVEL 1
#define ALZW_MAX_LEVEL 9
#define ALZW_DEFAULT_LEVEL 6

/* How a frame is written. */
typedef struct alzw_frame_options {
  alzw_settings settings; /* the frame header's settings */
  uint32_t block_size;    /* the largest plain size of a block, 1..ALZW_MAX_BLOCK_SIZE */
  int auto_settings;      /* nonzero: each block keeps the smallest of a few candidate settings */
  unsigned workers;       /* 0: blocks coded on the calling thread; N: on N worker threads */
  uint64_t size_hint;     /* the plain bytes expected, 0 when unknown; never changes the bytes */
  int has_content_size;   /* nonzero: the header records content_size, as alzw_frame_header */
  uint64_t content_size;
  int lookahead; /* nonzero: look one string ahead, smaller and slower (as -7, -8 and -9) */
} alzw_frame_options;

/* The level's settings, and its settings, block size, auto_settings and lookahead with no workers,
 * no hint and no content size. A level outside ALZW_MIN_LEVEL..ALZW_MAX_LEVEL gives max_width 0
 * and block_size 0, which every call refuses: alzw_frame_encoder_start and alzw_compress_frame
 * with ALZW_BAD_SETTINGS (ALZW_BAD_BLOCK_SIZE once the caller sets settings of its own),
 * alzw_encoder_start with ALZW_BAD_MAX_WIDTH. */
ALZW_API alzw_settings alzw_level_settings(int level);
ALZW_API alzw_frame_options alzw_level_options(int level);

typedef struct alzw_frame_encoder alzw_frame_encoder;
typedef struct alzw_frame_decoder alzw_frame_decoder;

/* create() returns null when out of memory; free() takes null and waits for
 * the blocks in flight. Every other call returns ALZW_BAD_ARGUMENT for a null
 * handle or buffer (the counters return 0). */
ALZW_API alzw_frame_encoder* alzw_frame_encoder_create(void);
ALZW_API void alzw_frame_encoder_free(alzw_frame_encoder* encoder);

/* Checks the options and gets ready, dropping any earlier frame: ALZW_OK,
 * ALZW_BAD_SETTINGS, ALZW_BAD_BLOCK_SIZE or ALZW_NO_MEMORY. */
ALZW_API alzw_status alzw_frame_encoder_start(alzw_frame_encoder* encoder,
                                              const alzw_frame_options* options);

/* ALZW_NEEDS_INPUT once every input byte is taken, ALZW_NEEDS_OUTPUT when `out`
 * filled up first, ALZW_NO_MEMORY (which stays), ALZW_NOT_STARTED before start
 * or after finish returned ALZW_OK. */
ALZW_API alzw_status alzw_frame_encoder_compress(alzw_frame_encoder* encoder, alzw_in_buffer* in,
                                                 alzw_out_buffer* out);

/* Codes the last block, waits for every block and writes them and the
 * trailer: ALZW_NEEDS_OUTPUT while `out` is too small for what is left, then
 * ALZW_OK; a failure as compress. */
ALZW_API alzw_status alzw_frame_encoder_finish(alzw_frame_encoder* encoder, alzw_out_buffer* out);

/* Ends the block being filled and writes every block taken so far, so that
 * the frame bytes written up to here restore all the input given (a frame
 * decoder writes them all before it asks for more); the frame goes on.
 * ALZW_NEEDS_OUTPUT while `out` is too small for what is left, then ALZW_OK;
 * a failure as compress. With no block being filled it writes no block. */
ALZW_API alzw_status alzw_frame_encoder_flush(alzw_frame_encoder* encoder, alzw_out_buffer* out);

/* Ends the frame unfinished: the blocks in flight stop at their next MiB (or
 * before they begin) and their threads end; the encoder is then not started.
 * free does the same. ALZW_OK or ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_frame_encoder_cancel(alzw_frame_encoder* encoder);

ALZW_API uint64_t alzw_frame_encoder_plain_in(const alzw_frame_encoder* encoder);
ALZW_API uint64_t alzw_frame_encoder_frame_out(const alzw_frame_encoder* encoder);
ALZW_API uint64_t alzw_frame_encoder_blocks(const alzw_frame_encoder* encoder);
ALZW_API uint64_t alzw_frame_encoder_stored_blocks(const alzw_frame_encoder* encoder);
/* The trailer's checksum, once finish returned ALZW_OK. */
ALZW_API uint64_t alzw_frame_encoder_checksum(const alzw_frame_encoder* encoder);

ALZW_API alzw_frame_decoder* alzw_frame_decoder_create(void);
ALZW_API void alzw_frame_decoder_free(alzw_frame_decoder* decoder);

/* How frames are read, as FrameDecoderOptions; start from
 * alzw_default_frame_decoder_options() (no workers, every frame, the default
 * memory limit). */
typedef struct alzw_frame_decoder_options {
  unsigned workers; /* blocks restored on this many threads; 0: on the calling one */
  /* Zero: frames one after another restore as one stream; nonzero: stop
   * after one frame, with in->pos at its first byte after it. */
  int single_frame;
  /* The most bytes the blocks in flight may hold (alzw.h's
   * kDefaultMemoryLimit by default, 0 for none); a block that does not fit
   * alone ends the run with ALZW_MEMORY_LIMIT. */
  uint64_t memory_limit;
} alzw_frame_decoder_options;

ALZW_API alzw_frame_decoder_options alzw_default_frame_decoder_options(void);

/* Gets ready for a new stream of frames: ALZW_OK, ALZW_NO_MEMORY or
 * ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_frame_decoder_start_with(alzw_frame_decoder* decoder,
                                                   const alzw_frame_decoder_options* options);

/* alzw_frame_decoder_start_with with these workers and single_frame, and the
 * memory limit of alzw_frame_decoder_set_memory_limit. */
ALZW_API alzw_status alzw_frame_decoder_start(alzw_frame_decoder* decoder, unsigned workers,
                                              int single_frame);

/* The most bytes the blocks in flight may hold, from the next
 * alzw_frame_decoder_start on (see FrameDecoderOptions::memory_limit in
 * alzw.h): alzw::kDefaultMemoryLimit until set, 0 for none.
 * A block that does not fit alone ends the run with ALZW_MEMORY_LIMIT.
 * ALZW_OK or ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_frame_decoder_set_memory_limit(alzw_frame_decoder* decoder,
                                                         uint64_t limit);

/* Reads frame bytes from `in`, writes restored bytes to `out`; a nonzero
 * `input_ended` tells that `in` holds the whole rest of the input. Returns
 * ALZW_NEEDS_INPUT, ALZW_NEEDS_OUTPUT, ALZW_OK once the input ended after a
 * whole frame (or, with single_frame, one frame was read) with every byte
 * written and checked, or a frame status or ALZW_NO_MEMORY, which later calls
 * return again. Restored bytes are known right only once ALZW_OK is returned. */
ALZW_API alzw_status alzw_frame_decoder_decompress(alzw_frame_decoder* decoder, alzw_in_buffer* in,
                                                   alzw_out_buffer* out, int input_ended);

/* As alzw_frame_encoder_cancel: the blocks in flight stop at their next MiB
 * of payload, and the decoder is not started. ALZW_OK or ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_frame_decoder_cancel(alzw_frame_decoder* decoder);

ALZW_API uint64_t alzw_frame_decoder_frames(const alzw_frame_decoder* decoder);
ALZW_API uint64_t alzw_frame_decoder_blocks(const alzw_frame_decoder* decoder);
ALZW_API uint64_t alzw_frame_decoder_stored_blocks(const alzw_frame_decoder* decoder);
ALZW_API uint64_t alzw_frame_decoder_frame_in(const alzw_frame_decoder* decoder);
ALZW_API uint64_t alzw_frame_decoder_plain_out(const alzw_frame_decoder* decoder);
/* The last whole frame's checksum. */
ALZW_API uint64_t alzw_frame_decoder_checksum(const alzw_frame_decoder* decoder);
/* After ALZW_BAD_BLOCK: nonzero, with *number the damaged block, counted from
 * 1 over every frame read, and *offset the offset of its block header's first
 * byte from the first byte the decoder was given, counted from 0 (in a file
 * read from its start, the file's offset); either pointer may be null. 0, with
 * both 0, after any other status. */
ALZW_API int alzw_frame_decoder_damaged_block(const alzw_frame_decoder* decoder, uint64_t* number,
                                              uint64_t* offset);
/* After ALZW_MEMORY_LIMIT: nonzero, with *plain_size the refused block's
 * plain size and *memory_needed the memory it needs alone, as the limit
 * counts it; either pointer may be null. 0, with both 0, before. */
ALZW_API int alzw_frame_decoder_refused_block(const alzw_frame_decoder* decoder,
                                              uint32_t* plain_size, uint64_t* memory_needed);
/* Nonzero once the first frame's header is read; `header`, when not null,
 * then receives it (the default header before). */
ALZW_API int alzw_frame_decoder_header(const alzw_frame_decoder* decoder,
                                       alzw_frame_header* header);

/* ---- Memory ----------------------------------------------------------------
 * The most memory a coder holds, in bytes, for a caller that budgets it: the
 * figures the frame decoder's memory limit and the program's thread budget
 * use (doc/LIBRARY.md, Memory per width). 0 for a null pointer or settings
 * (options) the coder refuses. */

/* An encoder's tables, and a decoder's tables and output window, at `settings`. */
ALZW_API size_t alzw_encoder_memory(const alzw_settings* settings);
ALZW_API size_t alzw_decoder_memory(const alzw_settings* settings);
/* A frame encoder started with `options` (with its workers). */
ALZW_API uint64_t alzw_frame_encoder_memory(const alzw_frame_options* options);
/* A frame decoder started with `options`, for frames written with `frame`
 * (its settings, block size and auto_settings; its workers do not count):
 * never above options->memory_limit when it is not 0. */
ALZW_API uint64_t alzw_frame_decoder_memory(const alzw_frame_options* frame,
                                            const alzw_frame_decoder_options* options);

/* ---- Walking a frame's blocks ----------------------------------------------
 * The frame reader of alzw.h without restoring: it is handed the frame piece
 * by piece, exactly alzw_frame_reader_wanted() bytes at a time, and passes
 * over each payload, so that a reader may list the blocks (their place and
 * sizes) and restore any of them later, on its own, with alzw_restore_block.
 *
 *   while (alzw_frame_reader_part(reader) != ALZW_PART_DONE) {
 *     if (part is ALZW_PART_PAYLOAD) { note alzw_frame_reader_block(); skip the payload's
 *       packed_size bytes; alzw_frame_reader_skip_payload(reader); }
 *     else { read exactly wanted() bytes (fewer: the frame ends there); take them; }
 *   }
 */

typedef enum alzw_frame_part {
  ALZW_PART_HEADER = 0,
  ALZW_PART_BLOCK_START = 1, /* a block header's first bytes, or the trailer's */
  ALZW_PART_BLOCK_HEADER = 2,
  ALZW_PART_PAYLOAD = 3,
  ALZW_PART_TRAILER = 4,
  ALZW_PART_DONE = 5
} alzw_frame_part;

#define ALZW_BLOCK_CODED 1
#define ALZW_BLOCK_STORED 2

/* What one block header records. */
typedef struct alzw_block_info {
  int kind;               /* ALZW_BLOCK_CODED, ALZW_BLOCK_STORED, or 0x80-0xFF: skipped */
  uint32_t plain_size;    /* 1..the frame's block size */
  uint32_t packed_size;   /* the payload's size */
  int own_settings;       /* nonzero: the block records settings of its own */
  alzw_settings settings; /* the payload's: its own, or else the frame's */
  /* Nonzero: plain_check is the low 32 bits of the XXH64 of its plain bytes,
   * from the plain check before it, and alzw_restore_block refuses bytes that
   * differ. */
  int has_plain_check;
  uint32_t plain_check;
} alzw_block_info;

typedef struct alzw_frame_reader alzw_frame_reader;

/* A reader before a frame's header; null when out of memory. free() takes null. */
ALZW_API alzw_frame_reader* alzw_frame_reader_create(void);
ALZW_API void alzw_frame_reader_free(alzw_frame_reader* reader);

/* The part the next bytes belong to, and how many of them the reader wants
 * (0 once done or failed; a payload's packed_size). */
ALZW_API alzw_frame_part alzw_frame_reader_part(const alzw_frame_reader* reader);
ALZW_API size_t alzw_frame_reader_wanted(const alzw_frame_reader* reader);

/* Takes the next piece of any part but a payload (a new reader wants 6 bytes
 * first, whose version and flags tell the rest): ALZW_OK, or the damage found
 * (fewer bytes than wanted: ALZW_FRAME_CUT_SHORT, or ALZW_NOT_A_FRAME when they
 * do not begin with the magic), after which the reader stays failed;
 * ALZW_BAD_ARGUMENT for a payload or a null pointer. The trailer's checksum
 * is not checked: the payloads were not restored. */
ALZW_API alzw_status alzw_frame_reader_take(alzw_frame_reader* reader, const void* bytes,
                                            size_t size);

/* Passes over the payload of the block last read: ALZW_OK, or ALZW_BAD_BLOCK
 * when the reader does not stand before a payload. */
ALZW_API alzw_status alzw_frame_reader_skip_payload(alzw_frame_reader* reader);

/* The frame header, once read (the default before: the call returns 0), and
 * the block header last read. */
ALZW_API int alzw_frame_reader_header(const alzw_frame_reader* reader, alzw_frame_header* header);
ALZW_API void alzw_frame_reader_block(const alzw_frame_reader* reader, alzw_block_info* info);

/* Frame bytes taken or skipped so far, plain bytes of the blocks so far, and
 * the trailer's checksum once read. */
ALZW_API uint64_t alzw_frame_reader_frame_size(const alzw_frame_reader* reader);
ALZW_API uint64_t alzw_frame_reader_plain_size(const alzw_frame_reader* reader);
ALZW_API uint64_t alzw_frame_reader_stored_checksum(const alzw_frame_reader* reader);

/* Restores the payload of one block that `info` describes into dst as the
 * one-shot calls do: ALZW_OK when the payload restores exactly its plain size
 * (a coded one: the payload is exactly its stream, end code and padding whole,
 * and nothing after), ALZW_BAD_BLOCK when it does not, ALZW_NEEDS_OUTPUT (with
 * *written the plain size), ALZW_NO_MEMORY or ALZW_BAD_ARGUMENT. No checksum
 * covers a block alone: only the trailer's, over the whole frame in order.
 * Thread-safe. */
ALZW_API alzw_status alzw_restore_block(const alzw_block_info* info, const void* payload,
                                        size_t size, void* dst, size_t capacity, size_t* written);

/* The first `count` plain bytes of that block (all of them when it has fewer)
 * into dst, for a reader that needs only its start: ALZW_OK with *written the
 * bytes restored, ALZW_BAD_BLOCK when the payload does not restore that far,
 * ALZW_NO_MEMORY or ALZW_BAD_ARGUMENT. Only what is restored is checked. */
ALZW_API alzw_status alzw_restore_block_start(const alzw_block_info* info, const void* payload,
                                              size_t size, void* dst, size_t count,
                                              size_t* written);

/* ---- The headerless stream -------------------------------------------------
 * The raw layer that every coded block of a frame holds: the stream has no
 * header, so the decoder must be given the very settings the encoder used.
 * create() returns null when out of memory; free() takes null. Every other
 * call returns ALZW_BAD_ARGUMENT for a null handle or buffer (the counters
 * return 0, set_threads does nothing).
 *
 *   alzw_encoder* encoder = alzw_encoder_create();
 *   alzw_settings settings = alzw_default_settings();
 *   if (!encoder || alzw_encoder_start(encoder, &settings) != ALZW_OK) ...;
 *   then alzw_encoder_compress and _finish as alzw_frame_encoder_compress and _finish
 *   at the top of this header; alzw_encoder_free(encoder);
 */

typedef struct alzw_encoder alzw_encoder;
typedef struct alzw_decoder alzw_decoder;

ALZW_API alzw_encoder* alzw_encoder_create(void);
ALZW_API void alzw_encoder_free(alzw_encoder* encoder);

/* Checks the settings and allocates the table, dropping any earlier stream:
 * ALZW_OK, a settings status or ALZW_NO_MEMORY. */
ALZW_API alzw_status alzw_encoder_start(alzw_encoder* encoder, const alzw_settings* settings);

/* Up to `threads` threads (1, the default: the caller's alone) where the
 * table is full and frozen, on chunks of `chunk_bytes` (0: 1 MiB); the bytes
 * are the same for every count. The encoder then gathers up to `threads`
 * chunks before coding them. Set before start or between calls. */
ALZW_API void alzw_encoder_set_threads(alzw_encoder* encoder, unsigned threads, size_t chunk_bytes);

/* Takes all of `in` it can: ALZW_NEEDS_INPUT once every byte is taken and
 * written out, ALZW_NEEDS_OUTPUT when `out` filled up first (call again with
 * room), ALZW_NOT_STARTED before start. */
ALZW_API alzw_status alzw_encoder_compress(alzw_encoder* encoder, alzw_in_buffer* in,
                                           alzw_out_buffer* out);

/* Writes the last code, the end code and the padding: ALZW_NEEDS_OUTPUT while
 * `out` is too small for what is left, then ALZW_OK; the encoder is then
 * finished until the next start. */
ALZW_API alzw_status alzw_encoder_finish(alzw_encoder* encoder, alzw_out_buffer* out);

/* Bits on the plain side (8 per byte, and 8 each time the end of the input
 * was met), on the packed side (every code, not the padding), prune attempts. */
ALZW_API uint64_t alzw_encoder_plain_bits(const alzw_encoder* encoder);
ALZW_API uint64_t alzw_encoder_packed_bits(const alzw_encoder* encoder);
ALZW_API uint64_t alzw_encoder_prune_attempts(const alzw_encoder* encoder);

ALZW_API alzw_decoder* alzw_decoder_create(void);
ALZW_API void alzw_decoder_free(alzw_decoder* decoder);

/* As alzw_encoder_start, with the settings the stream was compressed with. */
ALZW_API alzw_status alzw_decoder_start(alzw_decoder* decoder, const alzw_settings* settings);

/* As alzw_encoder_set_threads; chunks of `chunk_bytes` packed bytes (0: 256 KiB). */
ALZW_API void alzw_decoder_set_threads(alzw_decoder* decoder, unsigned threads, size_t chunk_bytes);

/* Reads packed bytes from `in`, writes restored bytes to `out`. A nonzero
 * `input_ended` tells that `in` holds the whole rest of the stream. Returns
 * ALZW_NEEDS_INPUT (every byte taken, only while the input goes on),
 * ALZW_NEEDS_OUTPUT (`out` is full), or, once every byte before them is
 * written, ALZW_END_OF_STREAM, ALZW_CUT_SHORT or ALZW_BAD_CODE, which later
 * calls return again. After ALZW_NEEDS_INPUT the next call may read back the
 * bytes this one wrote to `out`: keep them as they were until then. */
ALZW_API alzw_status alzw_decoder_decompress(alzw_decoder* decoder, alzw_in_buffer* in,
                                             alzw_out_buffer* out, int input_ended);

/* After ALZW_END_OF_STREAM: how many bytes after the stream earlier calls took
 * (read ahead) that in->pos could not give back; they come just before the
 * caller's in->pos. *bytes, when bytes is not null, points at them (null for
 * none) until the next start or free. 0 otherwise. */
ALZW_API size_t alzw_decoder_trailing(const alzw_decoder* decoder, const void** bytes);

/* The code that ALZW_BAD_CODE refused; 0 otherwise. */
ALZW_API uint32_t alzw_decoder_bad_code(const alzw_decoder* decoder);
ALZW_API uint64_t alzw_decoder_plain_bits(const alzw_decoder* decoder);
ALZW_API uint64_t alzw_decoder_packed_bits(const alzw_decoder* decoder);
ALZW_API uint64_t alzw_decoder_prune_attempts(const alzw_decoder* decoder);

/* One shot, as the frame's: the headerless stream of src: ALZW_OK, ALZW_NEEDS_OUTPUT, a settings
 * status, ALZW_NO_MEMORY or ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_compress(const void* src, size_t src_size, const alzw_settings* settings,
                                   void* dst, size_t capacity, size_t* written);

/* Restores the stream that is the whole of src: ALZW_END_OF_STREAM when it
 * was whole, ALZW_TRAILING_DATA when bytes follow it, or ALZW_CUT_SHORT, ALZW_BAD_CODE (the code in
 * *bad_code when bad_code is not null), ALZW_NEEDS_OUTPUT, a settings status, ALZW_NO_MEMORY or
 * ALZW_BAD_ARGUMENT. After a failure *written counts the bytes restored before it (those that fit
 * are in dst). */
ALZW_API alzw_status alzw_decompress(const void* src, size_t src_size,
                                     const alzw_settings* settings, void* dst, size_t capacity,
                                     size_t* written, uint32_t* bad_code);

/* ---- .Z files ---------------------------------------------------------------
 * The program's reader of the classic compress's .Z files (doc/DOTZ.md): a
 * streaming decoder over the same buffers, with the statuses above.
 *
 *   alzw_z_decoder* z = alzw_z_decoder_create();
 *   if (!z || alzw_z_decoder_start(z) != ALZW_OK) ...;
 *   for (;;) { status = alzw_z_decoder_decompress(z, &in, &out, input_ended); write out; ... }
 */

typedef struct alzw_z_decoder alzw_z_decoder;

/* A decoder not yet started; null when out of memory. free() takes null. */
ALZW_API alzw_z_decoder* alzw_z_decoder_create(void);
ALZW_API void alzw_z_decoder_free(alzw_z_decoder* decoder);

/* Allocates the table (once) and stands before a .Z header, dropping any
 * earlier stream: ALZW_OK, ALZW_NO_MEMORY or ALZW_BAD_ARGUMENT. */
ALZW_API alzw_status alzw_z_decoder_start(alzw_z_decoder* decoder);

/* Reads .Z bytes from `in` and writes restored bytes to `out`; a nonzero
 * `input_ended` tells that `in` holds the whole rest of the input. Returns
 * ALZW_NEEDS_INPUT, ALZW_NEEDS_OUTPUT, ALZW_OK once the input ended where a
 * .Z file may end with every byte written, or, once the bytes before it are
 * written, ALZW_NOT_A_FRAME (the first two bytes are not 1F 9D),
 * ALZW_BAD_HEADER (reserved flags, or a largest code width outside 9..16),
 * ALZW_BAD_CODE (a code beyond the table, or one after a full 9-bit table,
 * which writers lay out two ways), ALZW_CUT_SHORT (the input ends inside the
 * header or a code) or ALZW_NOT_STARTED, which later calls return again;
 * ALZW_BAD_ARGUMENT for a null handle or buffer. Any split of the input and
 * of the output space gives the same bytes. No checksum covers a .Z file:
 * damage that leaves every code inside the table restores wrong bytes. */
ALZW_API alzw_status alzw_z_decoder_decompress(alzw_z_decoder* decoder, alzw_in_buffer* in,
                                               alzw_out_buffer* out, int input_ended);

#ifdef __cplusplus
}
#endif

#endif /* ALZW_ALZW_C_H */
