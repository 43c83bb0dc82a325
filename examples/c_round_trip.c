/* The C calls: compresses a buffer with the streaming calls, 1 KiB of input at a time into a
 * 1 KiB output buffer, restores it the same way, compares, and then checks the one-shot call
 * gives the same packed bytes.
 *
 *   c_round_trip          a few hundred KB of generated text
 *   c_round_trip FILE     the bytes of FILE
 *
 * Prints one line and exits 0 when the restored bytes equal the input, 1 otherwise. */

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

/* Text with repeats for the coder to find, from a fixed seed. */
static int generated_text(bytes* text) {
  static const char* words[] = {"table ", "code ", "width ", "string ", "prune ", "entry ", "\n"};
  unsigned seed = 12345;
  while (text->size < 300000) {
    const char* word;
    seed = seed * 1103515245u + 12345u;
    word = words[(seed >> 16) % 7];
    if (!append(text, word, strlen(word))) return 0;
  }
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

/* Small on purpose: the coders stop when it is full and go on where they left off. */
#define CHUNK 1024

static alzw_status compress(const bytes* plain, const alzw_settings* settings, bytes* packed) {
  unsigned char buffer[CHUNK];
  alzw_out_buffer out;
  alzw_status status;
  size_t at;
  alzw_encoder* encoder = alzw_encoder_create();
  if (encoder == NULL) return ALZW_NO_MEMORY;
  status = alzw_encoder_start(encoder, settings);
  out.dst = buffer;
  out.size = sizeof buffer;
  out.pos = 0;
  for (at = 0; status == ALZW_OK && at < plain->size; at += CHUNK) {
    alzw_in_buffer in;
    in.src = plain->data + at;
    in.size = plain->size - at < CHUNK ? plain->size - at : CHUNK;
    in.pos = 0;
    while ((status = alzw_encoder_compress(encoder, &in, &out)) == ALZW_NEEDS_OUTPUT) {
      if (!append(packed, buffer, out.pos)) status = ALZW_NO_MEMORY;
      out.pos = 0;
    }
    if (status == ALZW_NEEDS_INPUT) status = ALZW_OK;
  }
  /* The last code, the end code and the padding. */
  while (status == ALZW_OK || status == ALZW_NEEDS_OUTPUT) {
    status = alzw_encoder_finish(encoder, &out);
    if (!append(packed, buffer, out.pos)) status = ALZW_NO_MEMORY;
    out.pos = 0;
    if (status == ALZW_OK) break;
  }
  alzw_encoder_free(encoder);
  return status;
}

/* ALZW_END_OF_STREAM means the stream was whole. */
static alzw_status decompress(const bytes* packed, const alzw_settings* settings, bytes* plain) {
  unsigned char buffer[CHUNK];
  alzw_out_buffer out;
  alzw_status status;
  size_t at = 0;
  alzw_decoder* decoder = alzw_decoder_create();
  if (decoder == NULL) return ALZW_NO_MEMORY;
  status = alzw_decoder_start(decoder, settings);
  out.dst = buffer;
  out.size = sizeof buffer;
  out.pos = 0;
  if (status == ALZW_OK) status = ALZW_NEEDS_INPUT;
  while (status == ALZW_NEEDS_INPUT) {
    alzw_in_buffer in;
    in.src = packed->data + at;
    in.size = packed->size - at < CHUNK ? packed->size - at : CHUNK;
    in.pos = 0;
    /* The last piece says that the input ends there. */
    while ((status = alzw_decoder_decompress(decoder, &in, &out, at + in.size == packed->size)) ==
           ALZW_NEEDS_OUTPUT) {
      if (!append(plain, buffer, out.pos)) status = ALZW_NO_MEMORY;
      out.pos = 0;
    }
    if (!append(plain, buffer, out.pos)) status = ALZW_NO_MEMORY;
    out.pos = 0;
    at += in.size;
  }
  alzw_decoder_free(decoder);
  return status;
}

int main(int argc, char** argv) {
  bytes input = {NULL, 0, 0}, packed = {NULL, 0, 0}, restored = {NULL, 0, 0};
  alzw_settings settings = alzw_default_settings();
  alzw_status status;
  size_t one_shot_size = 0;
  unsigned char* one_shot;
  int same;

  if (argc > 1 ? !read_file(argv[1], &input) : !generated_text(&input)) {
    fprintf(stderr, "c_round_trip: cannot read %s\n", argc > 1 ? argv[1] : "the text");
    return 1;
  }
  /* The adaptive mode at 16 bits; the decoder must be given the very same settings. */
  settings.max_width = 16;

  status = compress(&input, &settings, &packed);
  if (status != ALZW_OK) {
    fprintf(stderr, "c_round_trip: compress: %s\n", alzw_describe(status));
    return 1;
  }
  status = decompress(&packed, &settings, &restored);
  if (status != ALZW_END_OF_STREAM) {
    fprintf(stderr, "c_round_trip: decompress: %s\n", alzw_describe(status));
    return 1;
  }
  same = restored.size == input.size &&
         (input.size == 0 || memcmp(restored.data, input.data, input.size) == 0);

  /* The one-shot call, first asked for the size it needs. */
  alzw_compress(input.data, input.size, &settings, NULL, 0, &one_shot_size);
  one_shot = malloc(one_shot_size ? one_shot_size : 1);
  if (one_shot == NULL ||
      alzw_compress(input.data, input.size, &settings, one_shot, one_shot_size, &one_shot_size) !=
          ALZW_OK ||
      one_shot_size != packed.size ||
      (packed.size != 0 && memcmp(one_shot, packed.data, packed.size) != 0)) {
    same = 0;
  }

  printf("alzw %s (C): %lu bytes -> %lu packed -> %lu restored: %s\n", alzw_version_string(),
         (unsigned long)input.size, (unsigned long)packed.size, (unsigned long)restored.size,
         same ? "equal" : "DIFFERENT");
  free(one_shot);
  free(input.data);
  free(packed.data);
  free(restored.data);
  return same ? 0 : 1;
}
