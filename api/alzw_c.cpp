// The C calls of alzw/alzw_c.h over the C++ ones of alzw/alzw.h. Every entry
// point is noexcept and catches what a C++ call inside might throw, so that no
// exception crosses into C.

#include "alzw/alzw_c.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "alzw/alzw.h"
#include "frame/one_shot.h"
#include "zformat/z_decoder.h"

struct alzw_encoder {
  alzw::Encoder coder;
};

struct alzw_decoder {
  alzw::Decoder coder;
};

struct alzw_frame_encoder {
  alzw::FrameEncoder coder;
};

struct alzw_frame_decoder {
  alzw::FrameDecoder coder;
  std::uint64_t memory_limit = alzw::kDefaultMemoryLimit;
};

struct alzw_frame_reader {
  alzw::FrameReader reader;
};

struct alzw_z_decoder {
  alzw::ZDecoder coder;
};

namespace {

// alzw_describe hands the coders' statuses to alzw::describe as they are.
static_assert(ALZW_OK == static_cast<int>(alzw::Status::ok) &&
              ALZW_NOT_STARTED == static_cast<int>(alzw::Status::not_started));
static_assert(ALZW_MAX_BLOCK_SIZE == alzw::kMaxBlockSize);
static_assert(ALZW_PART_HEADER == static_cast<int>(alzw::FrameReader::Part::header) &&
              ALZW_PART_DONE == static_cast<int>(alzw::FrameReader::Part::done));
static_assert(ALZW_BLOCK_CODED == static_cast<int>(alzw::BlockKind::coded) &&
              ALZW_BLOCK_STORED == static_cast<int>(alzw::BlockKind::stored));
static_assert(ALZW_MIN_LEVEL == alzw::kMinLevel && ALZW_MAX_LEVEL == alzw::kMaxLevel &&
              ALZW_DEFAULT_LEVEL == alzw::kDefaultLevel);

alzw_status to_c(alzw::Status status) noexcept {
  switch (status) {
    case alzw::Status::ok:
      return ALZW_OK;
    case alzw::Status::needs_input:
      return ALZW_NEEDS_INPUT;
    case alzw::Status::needs_output:
      return ALZW_NEEDS_OUTPUT;
    case alzw::Status::end_of_stream:
      return ALZW_END_OF_STREAM;
    case alzw::Status::cut_short:
      return ALZW_CUT_SHORT;
    case alzw::Status::bad_code:
      return ALZW_BAD_CODE;
    case alzw::Status::bad_max_width:
      return ALZW_BAD_MAX_WIDTH;
    case alzw::Status::bad_check_interval:
      return ALZW_BAD_CHECK_INTERVAL;
    case alzw::Status::no_memory:
      return ALZW_NO_MEMORY;
    case alzw::Status::not_started:
      return ALZW_NOT_STARTED;
    case alzw::Status::trailing_data:
      return ALZW_TRAILING_DATA;
  }
  return ALZW_NO_MEMORY;
}

alzw_status to_c(alzw::FrameStatus status) noexcept {
  switch (status) {
    case alzw::FrameStatus::ok:
      return ALZW_OK;
    case alzw::FrameStatus::not_a_frame:
      return ALZW_NOT_A_FRAME;
    case alzw::FrameStatus::bad_version:
      return ALZW_BAD_VERSION;
    case alzw::FrameStatus::bad_header:
      return ALZW_BAD_HEADER;
    case alzw::FrameStatus::bad_block:
      return ALZW_BAD_BLOCK;
    case alzw::FrameStatus::bad_trailer:
      return ALZW_BAD_TRAILER;
    case alzw::FrameStatus::bad_checksum:
      return ALZW_BAD_CHECKSUM;
    case alzw::FrameStatus::cut_short:
      return ALZW_FRAME_CUT_SHORT;
    case alzw::FrameStatus::trailing_data:
      return ALZW_TRAILING_DATA;
    case alzw::FrameStatus::bad_settings:
      return ALZW_BAD_SETTINGS;
    case alzw::FrameStatus::bad_block_size:
      return ALZW_BAD_BLOCK_SIZE;
    case alzw::FrameStatus::no_memory:
      return ALZW_NO_MEMORY;
    // The streaming frame coders' own: the same meaning as the coders'.
    case alzw::FrameStatus::needs_input:
      return ALZW_NEEDS_INPUT;
    case alzw::FrameStatus::needs_output:
      return ALZW_NEEDS_OUTPUT;
    case alzw::FrameStatus::not_started:
      return ALZW_NOT_STARTED;
    case alzw::FrameStatus::size_mismatch:
      return ALZW_SIZE_MISMATCH;
    case alzw::FrameStatus::memory_limit:
      return ALZW_MEMORY_LIMIT;
    case alzw::FrameStatus::unsupported:
      return ALZW_UNSUPPORTED;
  }
  return ALZW_NO_MEMORY;
}

// The .Z statuses as the nearest frame ones, so that a caller tells a cut (ALZW_CUT_SHORT) from
// damage with the statuses it already knows.
alzw_status to_c(alzw::ZStatus status) noexcept {
  switch (status) {
    case alzw::ZStatus::ok:
      return ALZW_OK;
    case alzw::ZStatus::needs_input:
      return ALZW_NEEDS_INPUT;
    case alzw::ZStatus::needs_output:
      return ALZW_NEEDS_OUTPUT;
    case alzw::ZStatus::not_z:
      return ALZW_NOT_A_FRAME;
    case alzw::ZStatus::bad_flags:
    case alzw::ZStatus::bad_max_bits:
      return ALZW_BAD_HEADER;
    case alzw::ZStatus::bad_code:
    case alzw::ZStatus::past_full_nine_bit_table:
      return ALZW_BAD_CODE;
    case alzw::ZStatus::cut_short:
      return ALZW_CUT_SHORT;
    case alzw::ZStatus::not_started:
      return ALZW_NOT_STARTED;
    case alzw::ZStatus::no_memory:
      return ALZW_NO_MEMORY;
  }
  return ALZW_NO_MEMORY;
}

alzw::Settings to_cpp(const alzw_settings& c) noexcept {
  alzw::Settings settings;
  settings.adaptive = c.adaptive != 0;
  settings.max_width = c.max_width;
  settings.keep_threshold = c.keep_threshold;
  settings.keep_width = c.keep_width;
  settings.check_interval = c.check_interval;
  settings.trigger_level = c.trigger_level;
  return settings;
}

alzw_settings to_c(const alzw::Settings& settings) noexcept {
  return alzw_settings{settings.adaptive ? 1 : 0, settings.max_width,      settings.keep_threshold,
                       settings.keep_width,       settings.check_interval, settings.trigger_level};
}

alzw::FrameHeader to_cpp(const alzw_frame_header& c) noexcept {
  alzw::FrameHeader header{to_cpp(c.settings), c.block_size, std::nullopt};
  if (c.has_content_size != 0) header.content_size = c.content_size;
  return header;
}

alzw_frame_header to_c(const alzw::FrameHeader& header) noexcept {
  return alzw_frame_header{to_c(header.settings), header.block_size, header.content_size ? 1 : 0,
                           header.content_size.value_or(0)};
}

alzw::FrameOptions to_cpp(const alzw_frame_options& c) noexcept {
  alzw::FrameOptions options;
  options.header = alzw::FrameHeader{to_cpp(c.settings), c.block_size, std::nullopt};
  if (c.has_content_size != 0) options.header.content_size = c.content_size;
  options.auto_settings = c.auto_settings != 0;
  options.workers = c.workers;
  options.size_hint = c.size_hint;
  options.lookahead = c.lookahead != 0;
  return options;
}

// A buffer the C++ coders may be handed: its unread or free part lies inside
// it, and a null pointer has nothing to read or write.
bool usable(const void* data, std::size_t size, std::size_t pos) noexcept {
  return pos <= size && (data != nullptr || pos == size);
}

// Runs one streaming call on copies of the C buffers and moves their pos on
// by what it used, so the C and C++ records need not share a layout.
template <typename Call>
alzw_status on_buffers(alzw_in_buffer* in, alzw_out_buffer* out, Call call) noexcept {
  if ((in != nullptr && !usable(in->src, in->size, in->pos)) || out == nullptr ||
      !usable(out->dst, out->size, out->pos)) {
    return ALZW_BAD_ARGUMENT;
  }
  alzw::InBuffer cpp_in;
  if (in != nullptr) cpp_in = alzw::InBuffer{in->src, in->size, in->pos};
  alzw::OutBuffer cpp_out{out->dst, out->size, out->pos};
  alzw_status status;
  try {
    status = to_c(call(cpp_in, cpp_out));
  } catch (...) {
    status = ALZW_NO_MEMORY;
  }
  if (in != nullptr) in->pos = cpp_in.pos;
  out->pos = cpp_out.pos;
  return status;
}

// The caller's space, then a scratch buffer that only counts the bytes that
// do not fit, so that a call too small for its result can say what it needs.
struct Spill {
  alzw::OutBuffer out;
  std::size_t before = 0;  // bytes written before `out`
  std::uint8_t scratch[4096];

  void next() noexcept {
    before += out.pos;
    out = alzw::OutBuffer{scratch, sizeof scratch, 0};
  }
  std::size_t total() const noexcept { return before + out.pos; }
};

// Copies `bytes` into the caller's space, or says how much it needs.
alzw_status hand_over(const std::vector<std::uint8_t>& bytes, void* dst, std::size_t capacity,
                      std::size_t* written) noexcept {
  *written = bytes.size();
  if (bytes.size() > capacity) return ALZW_NEEDS_OUTPUT;
  if (!bytes.empty()) std::memcpy(dst, bytes.data(), bytes.size());
  return ALZW_OK;
}

std::span<const std::uint8_t> as_bytes(const void* src, std::size_t size) noexcept {
  return {static_cast<const std::uint8_t*>(src), size};
}

}  // namespace

extern "C" {

const char* alzw_status_name(alzw_status status) {
  switch (status) {
    case ALZW_OK:
      return "ok";
    case ALZW_NEEDS_INPUT:
      return "needs_input";
    case ALZW_NEEDS_OUTPUT:
      return "needs_output";
    case ALZW_END_OF_STREAM:
      return "end_of_stream";
    case ALZW_CUT_SHORT:
      return "cut_short";
    case ALZW_BAD_CODE:
      return "bad_code";
    case ALZW_BAD_MAX_WIDTH:
      return "bad_max_width";
    case ALZW_BAD_CHECK_INTERVAL:
      return "bad_check_interval";
    case ALZW_NO_MEMORY:
      return "no_memory";
    case ALZW_NOT_STARTED:
      return "not_started";
    case ALZW_BAD_ARGUMENT:
      return "bad_argument";
    case ALZW_NOT_A_FRAME:
      return "not_a_frame";
    case ALZW_BAD_VERSION:
      return "bad_version";
    case ALZW_BAD_HEADER:
      return "bad_header";
    case ALZW_BAD_BLOCK:
      return "bad_block";
    case ALZW_BAD_TRAILER:
      return "bad_trailer";
    case ALZW_BAD_CHECKSUM:
      return "bad_checksum";
    case ALZW_FRAME_CUT_SHORT:
      return "frame_cut_short";
    case ALZW_TRAILING_DATA:
      return "trailing_data";
    case ALZW_BAD_SETTINGS:
      return "bad_settings";
    case ALZW_BAD_BLOCK_SIZE:
      return "bad_block_size";
    case ALZW_SIZE_MISMATCH:
      return "size_mismatch";
    case ALZW_MEMORY_LIMIT:
      return "memory_limit";
    case ALZW_UNSUPPORTED:
      return "unsupported";
  }
  return "unknown";
}

const char* alzw_describe(alzw_status status) {
  switch (status) {
    case ALZW_OK:
    case ALZW_NEEDS_INPUT:
    case ALZW_NEEDS_OUTPUT:
    case ALZW_END_OF_STREAM:
    case ALZW_CUT_SHORT:
    case ALZW_BAD_CODE:
    case ALZW_BAD_MAX_WIDTH:
    case ALZW_BAD_CHECK_INTERVAL:
    case ALZW_NO_MEMORY:
    case ALZW_NOT_STARTED:
      return alzw::describe(static_cast<alzw::Status>(status));
    case ALZW_BAD_ARGUMENT:
      return "a null handle or buffer, or a buffer position past its size";
    case ALZW_NOT_A_FRAME:
      return alzw::describe(alzw::FrameStatus::not_a_frame);
    case ALZW_BAD_VERSION:
      return alzw::describe(alzw::FrameStatus::bad_version);
    case ALZW_BAD_HEADER:
      return alzw::describe(alzw::FrameStatus::bad_header);
    case ALZW_BAD_BLOCK:
      return alzw::describe(alzw::FrameStatus::bad_block);
    case ALZW_BAD_TRAILER:
      return alzw::describe(alzw::FrameStatus::bad_trailer);
    case ALZW_BAD_CHECKSUM:
      return alzw::describe(alzw::FrameStatus::bad_checksum);
    case ALZW_FRAME_CUT_SHORT:
      return alzw::describe(alzw::FrameStatus::cut_short);
    case ALZW_TRAILING_DATA:
      return alzw::describe(alzw::FrameStatus::trailing_data);
    case ALZW_BAD_SETTINGS:
      return alzw::describe(alzw::FrameStatus::bad_settings);
    case ALZW_BAD_BLOCK_SIZE:
      return alzw::describe(alzw::FrameStatus::bad_block_size);
    case ALZW_SIZE_MISMATCH:
      return alzw::describe(alzw::FrameStatus::size_mismatch);
    case ALZW_MEMORY_LIMIT:
      return alzw::describe(alzw::FrameStatus::memory_limit);
    case ALZW_UNSUPPORTED:
      return alzw::describe(alzw::FrameStatus::unsupported);
  }
  return "unknown status";
}

unsigned alzw_version_number(void) {
  return static_cast<unsigned>(alzw::version_number());
}

const char* alzw_version_string(void) {
  return alzw::version_string();
}

alzw_settings alzw_default_settings(void) {
  return to_c(alzw::Settings{});
}

alzw_status alzw_settings_validate(const alzw_settings* settings) {
  if (settings == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(to_cpp(*settings).validate());
}

alzw_status alzw_settings_validate_wide(const alzw_settings* settings) {
  if (settings == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(to_cpp(*settings).validate_wide());
}

alzw_encoder* alzw_encoder_create(void) {
  try {
    return std::make_unique<alzw_encoder>().release();
  } catch (...) {
    return nullptr;
  }
}

void alzw_encoder_free(alzw_encoder* encoder) {
  std::unique_ptr<alzw_encoder> owned(encoder);
}

alzw_status alzw_encoder_start(alzw_encoder* encoder, const alzw_settings* settings) {
  if (encoder == nullptr || settings == nullptr) return ALZW_BAD_ARGUMENT;
  try {
    return to_c(encoder->coder.start(to_cpp(*settings)));
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

void alzw_encoder_set_threads(alzw_encoder* encoder, unsigned threads, size_t chunk_bytes) {
  if (encoder != nullptr) encoder->coder.set_threads(threads, chunk_bytes);
}

alzw_status alzw_encoder_compress(alzw_encoder* encoder, alzw_in_buffer* in, alzw_out_buffer* out) {
  if (encoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, [encoder](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
    return encoder->coder.compress(cpp_in, cpp_out);
  });
}

alzw_status alzw_encoder_finish(alzw_encoder* encoder, alzw_out_buffer* out) {
  if (encoder == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(nullptr, out, [encoder](alzw::InBuffer&, alzw::OutBuffer& cpp_out) {
    return encoder->coder.finish(cpp_out);
  });
}

uint64_t alzw_encoder_plain_bits(const alzw_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.plain_bits() : 0;
}

uint64_t alzw_encoder_packed_bits(const alzw_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.packed_bits() : 0;
}

uint64_t alzw_encoder_prune_attempts(const alzw_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.prune_attempts() : 0;
}

alzw_decoder* alzw_decoder_create(void) {
  try {
    return std::make_unique<alzw_decoder>().release();
  } catch (...) {
    return nullptr;
  }
}

void alzw_decoder_free(alzw_decoder* decoder) {
  std::unique_ptr<alzw_decoder> owned(decoder);
}

alzw_status alzw_decoder_start(alzw_decoder* decoder, const alzw_settings* settings) {
  if (decoder == nullptr || settings == nullptr) return ALZW_BAD_ARGUMENT;
  try {
    return to_c(decoder->coder.start(to_cpp(*settings)));
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

void alzw_decoder_set_threads(alzw_decoder* decoder, unsigned threads, size_t chunk_bytes) {
  if (decoder != nullptr) decoder->coder.set_threads(threads, chunk_bytes);
}

alzw_status alzw_decoder_decompress(alzw_decoder* decoder, alzw_in_buffer* in, alzw_out_buffer* out,
                                    int input_ended) {
  if (decoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, [=](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
    return decoder->coder.decompress(cpp_in, cpp_out, input_ended != 0);
  });
}

size_t alzw_decoder_trailing(const alzw_decoder* decoder, const void** bytes) {
  const std::span<const std::uint8_t> kept =
      decoder != nullptr ? decoder->coder.trailing() : std::span<const std::uint8_t>{};
  if (bytes != nullptr) *bytes = kept.empty() ? nullptr : kept.data();
  return kept.size();
}

uint32_t alzw_decoder_bad_code(const alzw_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.bad_code_value() : 0;
}

uint64_t alzw_decoder_plain_bits(const alzw_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.plain_bits() : 0;
}

uint64_t alzw_decoder_packed_bits(const alzw_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.packed_bits() : 0;
}

uint64_t alzw_decoder_prune_attempts(const alzw_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.prune_attempts() : 0;
}

// The coder writes straight into the caller's space; what does not fit goes
// through the scratch buffer, only to be counted.
alzw_status alzw_compress(const void* src, size_t src_size, const alzw_settings* settings,
                          void* dst, size_t capacity, size_t* written) {
  if (settings == nullptr || written == nullptr || !usable(src, src_size, 0) ||
      !usable(dst, capacity, 0)) {
    return ALZW_BAD_ARGUMENT;
  }
  *written = 0;
  try {
    alzw::Encoder encoder;
    alzw::Status status = encoder.start(to_cpp(*settings));
    if (status != alzw::Status::ok) return to_c(status);
    alzw::InBuffer in{src, src_size, 0};
    Spill spill{alzw::OutBuffer{dst, capacity, 0}, 0, {}};
    while ((status = encoder.compress(in, spill.out)) == alzw::Status::needs_output) spill.next();
    if (status == alzw::Status::needs_input) {
      while ((status = encoder.finish(spill.out)) == alzw::Status::needs_output) spill.next();
    }
    *written = spill.total();
    if (status != alzw::Status::ok) return to_c(status);
    return *written > capacity ? ALZW_NEEDS_OUTPUT : ALZW_OK;
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_decompress(const void* src, size_t src_size, const alzw_settings* settings,
                            void* dst, size_t capacity, size_t* written, uint32_t* bad_code) {
  if (settings == nullptr || written == nullptr || !usable(src, src_size, 0) ||
      !usable(dst, capacity, 0)) {
    return ALZW_BAD_ARGUMENT;
  }
  *written = 0;
  if (bad_code != nullptr) *bad_code = 0;
  try {
    alzw::Decoder decoder;
    alzw::Status status = decoder.start(to_cpp(*settings));
    if (status != alzw::Status::ok) return to_c(status);
    alzw::InBuffer in{src, src_size, 0};
    Spill spill{alzw::OutBuffer{dst, capacity, 0}, 0, {}};
    while ((status = decoder.decompress(in, spill.out, true)) == alzw::Status::needs_output) {
      spill.next();
    }
    *written = spill.total();
    if (status == alzw::Status::bad_code && bad_code != nullptr) {
      *bad_code = decoder.bad_code_value();
    }
    if (status == alzw::Status::end_of_stream && *written > capacity) return ALZW_NEEDS_OUTPUT;
    if (status == alzw::Status::end_of_stream &&
        (in.pos != in.size || !decoder.trailing().empty())) {
      return ALZW_TRAILING_DATA;
    }
    return to_c(status);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_frame_header alzw_default_frame_header(void) {
  return to_c(alzw::FrameHeader{});
}

alzw_status alzw_compress_frame(const void* src, size_t src_size, const alzw_frame_header* header,
                                void* dst, size_t capacity, size_t* written) {
  if (header == nullptr || written == nullptr || !usable(src, src_size, 0) ||
      !usable(dst, capacity, 0)) {
    return ALZW_BAD_ARGUMENT;
  }
  *written = 0;
  try {
    const alzw::FrameHeader cpp_header = to_cpp(*header);
    std::vector<std::uint8_t> frame;
    const alzw::FrameStatus status =
        alzw::compress_frame(as_bytes(src, src_size), cpp_header, frame);
    if (status != alzw::FrameStatus::ok) return to_c(status);
    return hand_over(frame, dst, capacity, written);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_decompress_frame(const void* src, size_t src_size, void* dst, size_t capacity,
                                  size_t* written, alzw_frame_header* header) {
  if (written == nullptr || !usable(src, src_size, 0) || !usable(dst, capacity, 0)) {
    return ALZW_BAD_ARGUMENT;
  }
  *written = 0;
  try {
    const std::span<const std::uint8_t> frames = as_bytes(src, src_size);
    const alzw::frame::FrameWalk walk = alzw::frame::walk_frames(frames);
    if (header != nullptr) *header = to_c(walk.header_read ? walk.header : alzw::FrameHeader{});
    if (walk.plain_size > capacity) {
      // A size query: the headers alone answer it, and nothing is restored.
      if (walk.status != alzw::FrameStatus::ok) return to_c(walk.status);
      *written = static_cast<std::size_t>(std::min<std::uint64_t>(walk.plain_size, SIZE_MAX));
      return ALZW_NEEDS_OUTPUT;
    }
    const alzw::FrameStatus status = alzw::frame::restore_walked(
        frames, walk, static_cast<std::uint8_t*>(dst), capacity, *written);
    if (status != alzw::FrameStatus::ok) *written = 0;
    return to_c(status);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

uint64_t alzw_frame_checksum(const void* data, size_t size) {
  if (!usable(data, size, 0)) return 0;
  alzw::FrameChecksum checksum;
  checksum.update(as_bytes(data, size));
  return checksum.digest();
}

int alzw_is_frame(const void* bytes, size_t size) {
  if (!usable(bytes, size, 0)) return 0;
  return alzw::is_frame(as_bytes(bytes, size)) ? 1 : 0;
}

size_t alzw_compress_bound(size_t plain_size, const alzw_settings* settings) {
  alzw::Settings widest;
  widest.max_width = alzw::kMaxWidth;
  return alzw::compress_bound(plain_size, settings != nullptr ? to_cpp(*settings) : widest);
}

size_t alzw_frame_bound(size_t plain_size, uint32_t block_size, const alzw_settings* settings) {
  if (settings == nullptr) return 0;
  // The larger header, so that the bound holds with a content size or without.
  return alzw::frame_bound(plain_size,
                           alzw::FrameHeader{to_cpp(*settings), block_size, plain_size});
}

alzw_settings alzw_level_settings(int level) {
  return to_c(alzw::level_settings(level));
}

alzw_frame_options alzw_level_options(int level) {
  const alzw::FrameOptions options = alzw::level_options(level);
  return alzw_frame_options{to_c(options.header.settings),
                            options.header.block_size,
                            options.auto_settings ? 1 : 0,
                            options.workers,
                            options.size_hint,
                            0,
                            0,
                            options.lookahead ? 1 : 0};
}

alzw_frame_encoder* alzw_frame_encoder_create(void) {
  try {
    return std::make_unique<alzw_frame_encoder>().release();
  } catch (...) {
    return nullptr;
  }
}

void alzw_frame_encoder_free(alzw_frame_encoder* encoder) {
  std::unique_ptr<alzw_frame_encoder> owned(encoder);
}

alzw_status alzw_frame_encoder_start(alzw_frame_encoder* encoder,
                                     const alzw_frame_options* options) {
  if (encoder == nullptr || options == nullptr) return ALZW_BAD_ARGUMENT;
  try {
    return to_c(encoder->coder.start(to_cpp(*options)));
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_frame_encoder_compress(alzw_frame_encoder* encoder, alzw_in_buffer* in,
                                        alzw_out_buffer* out) {
  if (encoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, [encoder](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
    return encoder->coder.compress(cpp_in, cpp_out);
  });
}

alzw_status alzw_frame_encoder_finish(alzw_frame_encoder* encoder, alzw_out_buffer* out) {
  if (encoder == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(nullptr, out, [encoder](alzw::InBuffer&, alzw::OutBuffer& cpp_out) {
    return encoder->coder.finish(cpp_out);
  });
}

uint64_t alzw_frame_encoder_plain_in(const alzw_frame_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.plain_in() : 0;
}

uint64_t alzw_frame_encoder_frame_out(const alzw_frame_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.frame_out() : 0;
}

uint64_t alzw_frame_encoder_blocks(const alzw_frame_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.blocks() : 0;
}

uint64_t alzw_frame_encoder_stored_blocks(const alzw_frame_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.stored_blocks() : 0;
}

uint64_t alzw_frame_encoder_checksum(const alzw_frame_encoder* encoder) {
  return encoder != nullptr ? encoder->coder.checksum() : 0;
}

alzw_frame_decoder* alzw_frame_decoder_create(void) {
  try {
    return std::make_unique<alzw_frame_decoder>().release();
  } catch (...) {
    return nullptr;
  }
}

void alzw_frame_decoder_free(alzw_frame_decoder* decoder) {
  std::unique_ptr<alzw_frame_decoder> owned(decoder);
}

alzw_status alzw_frame_decoder_start(alzw_frame_decoder* decoder, unsigned workers,
                                     int single_frame) {
  if (decoder == nullptr) return ALZW_BAD_ARGUMENT;
  try {
    return to_c(decoder->coder.start(
        alzw::FrameDecoderOptions{workers, single_frame != 0, decoder->memory_limit}));
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_frame_decoder_set_memory_limit(alzw_frame_decoder* decoder, uint64_t limit) {
  if (decoder == nullptr) return ALZW_BAD_ARGUMENT;
  decoder->memory_limit = limit;
  return ALZW_OK;
}

alzw_status alzw_frame_decoder_decompress(alzw_frame_decoder* decoder, alzw_in_buffer* in,
                                          alzw_out_buffer* out, int input_ended) {
  if (decoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, [=](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
    return decoder->coder.decompress(cpp_in, cpp_out, input_ended != 0);
  });
}

uint64_t alzw_frame_decoder_frames(const alzw_frame_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.frames() : 0;
}

uint64_t alzw_frame_decoder_blocks(const alzw_frame_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.blocks() : 0;
}

uint64_t alzw_frame_decoder_stored_blocks(const alzw_frame_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.stored_blocks() : 0;
}

uint64_t alzw_frame_decoder_frame_in(const alzw_frame_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.frame_in() : 0;
}

uint64_t alzw_frame_decoder_plain_out(const alzw_frame_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.plain_out() : 0;
}

uint64_t alzw_frame_decoder_checksum(const alzw_frame_decoder* decoder) {
  return decoder != nullptr ? decoder->coder.checksum() : 0;
}

int alzw_frame_decoder_damaged_block(const alzw_frame_decoder* decoder, uint64_t* number,
                                     uint64_t* offset) {
  const alzw::BlockPlace place =
      decoder != nullptr ? decoder->coder.damaged_block() : alzw::BlockPlace{};
  if (number != nullptr) *number = place.number;
  if (offset != nullptr) *offset = place.offset;
  return place.number != 0 ? 1 : 0;
}

int alzw_frame_decoder_header(const alzw_frame_decoder* decoder, alzw_frame_header* header) {
  if (decoder == nullptr) return 0;
  const alzw::FrameHeader& read = decoder->coder.header();
  if (header != nullptr) *header = to_c(read);
  return decoder->coder.header_read() ? 1 : 0;
}

alzw_frame_reader* alzw_frame_reader_create(void) {
  try {
    return std::make_unique<alzw_frame_reader>().release();
  } catch (...) {
    return nullptr;
  }
}

void alzw_frame_reader_free(alzw_frame_reader* reader) {
  std::unique_ptr<alzw_frame_reader> owned(reader);
}

alzw_frame_part alzw_frame_reader_part(const alzw_frame_reader* reader) {
  if (reader == nullptr) return ALZW_PART_DONE;
  return static_cast<alzw_frame_part>(reader->reader.part());
}

size_t alzw_frame_reader_wanted(const alzw_frame_reader* reader) {
  return reader != nullptr ? reader->reader.wanted() : 0;
}

alzw_status alzw_frame_reader_take(alzw_frame_reader* reader, const void* bytes, size_t size) {
  if (reader == nullptr || !usable(bytes, size, 0) ||
      reader->reader.part() == alzw::FrameReader::Part::payload) {
    return ALZW_BAD_ARGUMENT;
  }
  try {
    std::vector<std::uint8_t> none;  // only a payload restores bytes
    return to_c(reader->reader.take(as_bytes(bytes, size), none));
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_frame_reader_skip_payload(alzw_frame_reader* reader) {
  if (reader == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(reader->reader.skip_payload());
}

int alzw_frame_reader_header(const alzw_frame_reader* reader, alzw_frame_header* header) {
  if (reader == nullptr) return 0;
  const alzw::FrameHeader& read = reader->reader.header();
  if (header != nullptr) *header = to_c(read);
  return reader->reader.part() != alzw::FrameReader::Part::header ? 1 : 0;
}

void alzw_frame_reader_block(const alzw_frame_reader* reader, alzw_block_info* info) {
  if (reader == nullptr || info == nullptr) return;
  const alzw::BlockInfo& block = reader->reader.block();
  *info =
      alzw_block_info{static_cast<int>(block.kind), block.plain_size,     block.packed_size,
                      block.own_settings ? 1 : 0,   to_c(block.settings), block.plain_check ? 1 : 0,
                      block.plain_check.value_or(0)};
}

uint64_t alzw_frame_reader_frame_size(const alzw_frame_reader* reader) {
  return reader != nullptr ? reader->reader.frame_size() : 0;
}

uint64_t alzw_frame_reader_plain_size(const alzw_frame_reader* reader) {
  return reader != nullptr ? reader->reader.plain_size() : 0;
}

uint64_t alzw_frame_reader_stored_checksum(const alzw_frame_reader* reader) {
  return reader != nullptr ? reader->reader.stored_checksum() : 0;
}

}  // extern "C"

namespace {

bool usable_block(const alzw_block_info* info) noexcept {
  return info != nullptr && (info->kind == ALZW_BLOCK_CODED || info->kind == ALZW_BLOCK_STORED);
}

alzw::BlockInfo to_cpp(const alzw_block_info& info) noexcept {
  alzw::BlockInfo block;
  block.kind = static_cast<alzw::BlockKind>(info.kind);
  block.plain_size = info.plain_size;
  block.packed_size = info.packed_size;
  block.own_settings = info.own_settings != 0;
  block.settings = to_cpp(info.settings);
  if (info.has_plain_check != 0) block.plain_check = info.plain_check;
  return block;
}

}  // namespace

extern "C" {

alzw_status alzw_restore_block(const alzw_block_info* info, const void* payload, size_t size,
                               void* dst, size_t capacity, size_t* written) {
  if (!usable_block(info) || written == nullptr || !usable(payload, size, 0) ||
      !usable(dst, capacity, 0)) {
    return ALZW_BAD_ARGUMENT;
  }
  *written = 0;
  try {
    std::vector<std::uint8_t> plain;
    const alzw::FrameStatus status =
        alzw::restore_block(to_cpp(*info), as_bytes(payload, size), plain);
    if (status != alzw::FrameStatus::ok) return to_c(status);
    return hand_over(plain, dst, capacity, written);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_restore_block_start(const alzw_block_info* info, const void* payload, size_t size,
                                     void* dst, size_t count, size_t* written) {
  if (!usable_block(info) || written == nullptr || !usable(payload, size, 0) ||
      !usable(dst, count, 0)) {
    return ALZW_BAD_ARGUMENT;
  }
  *written = 0;
  try {
    std::vector<std::uint8_t> plain;
    const alzw::FrameStatus status =
        alzw::restore_block_start(to_cpp(*info), as_bytes(payload, size), count, plain);
    if (status != alzw::FrameStatus::ok) return to_c(status);
    return hand_over(plain, dst, count, written);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_z_decoder* alzw_z_decoder_create(void) {
  try {
    return std::make_unique<alzw_z_decoder>().release();
  } catch (...) {
    return nullptr;
  }
}

void alzw_z_decoder_free(alzw_z_decoder* decoder) {
  std::unique_ptr<alzw_z_decoder> owned(decoder);
}

alzw_status alzw_z_decoder_start(alzw_z_decoder* decoder) {
  if (decoder == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(decoder->coder.start());
}

alzw_status alzw_z_decoder_decompress(alzw_z_decoder* decoder, alzw_in_buffer* in,
                                      alzw_out_buffer* out, int input_ended) {
  if (decoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, [=](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
    return decoder->coder.decompress(cpp_in, cpp_out, input_ended != 0);
  });
}

}  // extern "C"
