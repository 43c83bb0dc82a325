/* The streaming frame coder from C: packs FILE into one frame at a level, on a number of
 * worker threads, feeding the input and draining the output in pieces of a given size;
 * writes the frame to OUT (standard output when it is - or missing); then restores the frame
 * the same way and compares.
 *
 *   c_frame_stream LEVEL WORKERS PIECE FILE [OUT]
 *
 * The frame is the one `alzw -c -LEVEL FILE` writes, and its header records the file's size.
 * Prints one line on standard error and exits 0 when the restored bytes equal the input, 1
 * otherwise. */

#include <alzw/alzw_c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A growing byte array. */
typedef struct bytes {
  unsigned char* data;
  size_t size;
  size_t capacity;
} bytes;

static int append(bytes* b, const void* data, size_t size) {
  if (b->size + size > b->capacity) {
    size_t capacity = b->capacity ? b->capacity * 2 : 65536;
    unsigned char* grown;
    while (capacity < b->size + size) capacity *= 2;
    grown = realloc(b->data, capacity);
    if (grown == NULL) return 0;
    b->data = grown;
    b->capacity = capacity;
  }
  if (size != 0) memcpy(b->data + b->size, data, size);
  b->size += size;
  return 1;
}

static int read_file(const char* path, bytes* data) {
  unsigned char chunk[65536];
  size_t got;
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  while ((got = fread(chunk, 1, sizeof chunk, file)) != 0) {
    if (!append(data, chunk, got)) break;
  }
  got = !ferror(file) && feof(file);
  fclose(file);
  return (int)got;
}

/* Moves what `out` holds onto the end of `to` and empties it. */
static alzw_status drain(alzw_out_buffer* out, bytes* to, alzw_status status) {
  if (!append(to, out->dst, out->pos)) status = ALZW_NO_MEMORY;
  out->pos = 0;
  return status;
}

static alzw_status compress(const bytes* plain, int level, unsigned workers, size_t piece,
                            bytes* frame) {
  alzw_frame_options options = alzw_level_options(level);
  alzw_out_buffer out;
  alzw_status status;
  size_t at;
  alzw_frame_encoder* encoder = alzw_frame_encoder_create();
  out.dst = malloc(piece);
  out.size = piece;
  out.pos = 0;
  if (encoder == NULL || out.dst == NULL) {
    alzw_frame_encoder_free(encoder);
    free(out.dst);
    return ALZW_NO_MEMORY;
  }
  options.workers = workers;
  options.size_hint = plain->size; /* lets -9 share a small file's block among the workers */
  options.has_content_size = 1;    /* as alzw records a file's size */
  options.content_size = plain->size;
  status = alzw_frame_encoder_start(encoder, &options);
  for (at = 0; status == ALZW_OK && at < plain->size; at += piece) {
    alzw_in_buffer in;
    in.src = plain->data + at;
    in.size = plain->size - at < piece ? plain->size - at : piece;
    in.pos = 0;
    while ((status = alzw_frame_encoder_compress(encoder, &in, &out)) == ALZW_NEEDS_OUTPUT) {
      status = drain(&out, frame, status);
    }
    if (status == ALZW_NEEDS_INPUT) status = ALZW_OK;
  }
  /* The last block, every block still in flight, and the trailer. */
  while (status == ALZW_OK || status == ALZW_NEEDS_OUTPUT) {
    status = drain(&out, frame, alzw_frame_encoder_finish(encoder, &out));
    if (status == ALZW_OK) break;
  }
  alzw_frame_encoder_free(encoder);
  free(out.dst);
  return status;
}

/* ALZW_OK means the frame was whole and its checksum right. */
static alzw_status decompress(const bytes* frame, unsigned workers, size_t piece, bytes* plain) {
  alzw_frame_decoder_options options = alzw_default_frame_decoder_options();
  alzw_out_buffer out;
  alzw_status status;
  size_t at = 0;
  alzw_frame_decoder* decoder = alzw_frame_decoder_create();
  out.dst = malloc(piece);
  out.size = piece;
  out.pos = 0;
  if (decoder == NULL || out.dst == NULL) {
    alzw_frame_decoder_free(decoder);
    free(out.dst);
    return ALZW_NO_MEMORY;
  }
  options.workers = workers;
  status = alzw_frame_decoder_start_with(decoder, &options);
  if (status == ALZW_OK) status = ALZW_NEEDS_INPUT;
  while (status == ALZW_NEEDS_INPUT) {
    alzw_in_buffer in;
    in.src = frame->data + at;
    in.size = frame->size - at < piece ? frame->size - at : piece;
    in.pos = 0;
    /* The last piece says that the input ends there. */
    while ((status = alzw_frame_decoder_decompress(
                decoder, &in, &out, at + in.size == frame->size)) == ALZW_NEEDS_OUTPUT) {
      status = drain(&out, plain, status);
    }
    status = drain(&out, plain, status);
    at += in.size;
  }
  alzw_frame_decoder_free(decoder);
  free(out.dst);
  return status;
}

int main(int argc, char** argv) {
  bytes input = {NULL, 0, 0}, frame = {NULL, 0, 0}, restored = {NULL, 0, 0};
  alzw_status status;
  int level, same, written = 1, has_size = 0;
  uint64_t content_size = 0;
  unsigned workers;
  size_t piece;
  FILE* sink;

  if (argc < 5 || argc > 6 || (level = atoi(argv[1])) < ALZW_MIN_LEVEL || level > ALZW_MAX_LEVEL ||
      atoi(argv[2]) < 0 || (piece = strtoul(argv[3], NULL, 10)) == 0) {
    fprintf(stderr, "usage: c_frame_stream LEVEL(1-9) WORKERS PIECE FILE [OUT]\n");
    return 2;
  }
  workers = (unsigned)atoi(argv[2]);
  if (!read_file(argv[4], &input)) {
    fprintf(stderr, "c_frame_stream: cannot read %s\n", argv[4]);
    return 1;
  }
  status = compress(&input, level, workers, piece, &frame);
  if (status != ALZW_OK) {
    fprintf(stderr, "c_frame_stream: compress: %s\n", alzw_describe(status));
    return 1;
  }
  sink = argc < 6 || strcmp(argv[5], "-") == 0 ? stdout : fopen(argv[5], "wb");
  if (sink == NULL || fwrite(frame.data, 1, frame.size, sink) != frame.size) written = 0;
  if (sink != NULL && (sink == stdout ? fflush(sink) : fclose(sink)) != 0) written = 0;
  if (!written) {
    fprintf(stderr, "c_frame_stream: cannot write the frame\n");
    return 1;
  }
  status = decompress(&frame, workers, piece, &restored);
  if (status != ALZW_OK) {
    fprintf(stderr, "c_frame_stream: decompress: %s\n", alzw_describe(status));
    return 1;
  }
  /* The header alone tells the size, as a reader sizing its room would ask. */
  status = alzw_frame_content_size(frame.data, frame.size, &has_size, &content_size);
  same = status == ALZW_OK && has_size && content_size == input.size &&
         alzw_is_frame(frame.data, frame.size) && restored.size == input.size &&
         (input.size == 0 || memcmp(restored.data, input.data, input.size) == 0);
  fprintf(stderr, "alzw %s (C) -%d, %u workers, pieces of %lu: %lu bytes -> %lu frame -> %lu: %s\n",
          alzw_version_string(), level, workers, (unsigned long)piece, (unsigned long)input.size,
          (unsigned long)frame.size, (unsigned long)restored.size, same ? "equal" : "DIFFERENT");
  free(input.data);
  free(frame.data);
  free(restored.data);
  return same ? 0 : 1;
}
