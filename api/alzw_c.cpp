// The C calls of alzw/alzw_c.h over the C++ ones of alzw/alzw.h. Every entry
// point is noexcept and catches what a C++ call inside might throw, so that no
// exception crosses into C.

#include "alzw/alzw_c.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "alzw/alzw.h"
#include "frame/one_shot.h"
#include "zformat/z_decoder.h"

// The handle a C caller holds. It contains the C++ coder by value, so creating or freeing the
// handle creates or destroys the coder with it. The other handle structs work the same way.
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
  // Kept beside the coder because the coder is given its limit only when it is started. It
  // survives from one start to the next, so a limit set once holds for each later run on this
  // handle.
  std::uint64_t memory_limit = alzw::kDefaultMemoryLimit;
};

struct alzw_frame_reader {
  alzw::FrameReader reader;
};

struct alzw_z_decoder {
  alzw::ZDecoder coder;
};

namespace {

static_assert(ALZW_MAX_BLOCK_SIZE == alzw::kMaxBlockSize);
static_assert(ALZW_PART_HEADER == static_cast<int>(alzw::FrameReader::Part::header) &&
              ALZW_PART_DONE == static_cast<int>(alzw::FrameReader::Part::done));
static_assert(ALZW_BLOCK_CODED == static_cast<int>(alzw::BlockKind::coded) &&
              ALZW_BLOCK_STORED == static_cast<int>(alzw::BlockKind::stored));
static_assert(ALZW_MIN_LEVEL == alzw::kMinLevel && ALZW_MAX_LEVEL == alzw::kMaxLevel &&
              ALZW_DEFAULT_LEVEL == alzw::kDefaultLevel);

// A status as C numbers it: its own value, but for a frame's cut short, which
// C tells from a stream's, and the .Z reader's own damage, which C reports as
// the nearest frame or stream status so that a caller needs no new ones.
alzw_status to_c(alzw::Status status, alzw::Source source) noexcept {
  switch (status) {
    case alzw::Status::cut_short:
      return source == alzw::Source::frame ? ALZW_FRAME_CUT_SHORT : ALZW_CUT_SHORT;
    case alzw::Status::not_z:
      return ALZW_NOT_A_FRAME;
    case alzw::Status::bad_flags:
    case alzw::Status::bad_max_bits:
      return ALZW_BAD_HEADER;
    case alzw::Status::past_full_nine_bit_table:
      return ALZW_BAD_CODE;
    default:
      return static_cast<alzw_status>(status);
  }
}

// Copies the fields without judging them: values out of range go through unchanged and are left to
// validate() or the coder's start. C has no bool here, so any nonzero adaptive counts as true.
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
  // Filled by position, so this list must keep the member order of alzw_settings. A true adaptive
  // comes out as 1, even if the C caller had passed in, say, 5.
  return alzw_settings{settings.adaptive ? 1 : 0, settings.max_width,      settings.keep_threshold,
                       settings.keep_width,       settings.check_interval, settings.trigger_level};
}

// C has no optional, so a flag carries whether the size is known. With the flag set, a
// content_size of 0 means a known size of zero bytes; with the flag clear, content_size is
// ignored.
alzw::FrameHeader to_cpp(const alzw_frame_header& c) noexcept {
  alzw::FrameHeader header{to_cpp(c.settings), c.block_size, std::nullopt};
  if (c.has_content_size != 0) header.content_size = c.content_size;
  return header;
}

// The reverse of to_cpp above: an absent size becomes flag 0 and size 0, so a C caller has to read
// the flag before the size.
alzw_frame_header to_c(const alzw::FrameHeader& header) noexcept {
  return alzw_frame_header{to_c(header.settings), header.block_size, header.content_size ? 1 : 0,
                           header.content_size.value_or(0)};
}

alzw::FrameDecoderOptions to_cpp(const alzw_frame_decoder_options& c) noexcept {
  return alzw::FrameDecoderOptions{c.workers, c.single_frame != 0, c.memory_limit};
}

// The C options are flat, with the header's fields beside the rest, so the nested C++ header is
// put together here. alzw_level_options does the opposite, and a field added to one needs adding
// to the other.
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
  // With a size of 4, a pos of 5 fails, as size - pos would wrap around to a huge count. A null
  // pointer passes with size 0 and pos 0, and also with size 3 and pos 3, since nothing is left to
  // touch.
  return pos <= size && (data != nullptr || pos == size);
}

// Runs one streaming call on copies of the C buffers and moves their pos on
// by what it used, so the C and C++ records need not share a layout.
template <typename Call>
alzw_status on_buffers(alzw_in_buffer* in, alzw_out_buffer* out, alzw::Source source,
                       Call call) noexcept {
  if ((in != nullptr && !usable(in->src, in->size, in->pos)) || out == nullptr ||
      !usable(out->dst, out->size, out->pos)) {
    return ALZW_BAD_ARGUMENT;
  }
  alzw::InBuffer cpp_in;
  if (in != nullptr) cpp_in = alzw::InBuffer{in->src, in->size, in->pos};
  alzw::OutBuffer cpp_out{out->dst, out->size, out->pos};
  alzw_status status;
  try {
    status = to_c(call(cpp_in, cpp_out), source);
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
  // Starts as the caller's space and is pointed at `scratch` from the first next() on. A copy made
  // after that would still point into the original's scratch, so a Spill should stay where it was
  // made.
  alzw::OutBuffer out;
  std::size_t before = 0;  // bytes written before `out`
  // Overwritten on each round and not read back; only the number of bytes put here matters.
  std::uint8_t scratch[4096];

  // Call it when the coder asks for more output. With a capacity of 10 and a result of 5000 bytes,
  // and each buffer filled, the first call makes before 10, the second makes it 4106, and the last
  // 894 bytes in scratch bring total() to 5000.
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
  // Nothing is copied when the result does not fit, but *written already holds the full size, so
  // the caller can allocate that much and call again.
  if (bytes.size() > capacity) return ALZW_NEEDS_OUTPUT;
  // An empty result may come with a null dst, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (!bytes.empty()) std::memcpy(dst, bytes.data(), bytes.size());
  return ALZW_OK;
}

// Only a view: the caller's memory has to stay in place for as long as the span is used. A null
// src with size 0 makes an empty span.
std::span<const std::uint8_t> as_bytes(const void* src, std::size_t size) noexcept {
  return {static_cast<const std::uint8_t*>(src), size};
}

// Every C status: its name, the enumerator's without the prefix in lower case, and the
// status it stands for (none for ALZW_BAD_ARGUMENT), whose value it is but for
// ALZW_FRAME_CUT_SHORT, a frame's cut_short.
struct CStatus {
  alzw_status value;
  const char* name;
  std::optional<alzw::Status> status;
};

constexpr CStatus kCStatuses[] = {
    {ALZW_OK, "ok", alzw::Status::ok},
    {ALZW_NEEDS_INPUT, "needs_input", alzw::Status::needs_input},
    {ALZW_NEEDS_OUTPUT, "needs_output", alzw::Status::needs_output},
    {ALZW_END_OF_STREAM, "end_of_stream", alzw::Status::end_of_stream},
    {ALZW_CUT_SHORT, "cut_short", alzw::Status::cut_short},
    {ALZW_BAD_CODE, "bad_code", alzw::Status::bad_code},
    {ALZW_BAD_MAX_WIDTH, "bad_max_width", alzw::Status::bad_max_width},
    {ALZW_BAD_CHECK_INTERVAL, "bad_check_interval", alzw::Status::bad_check_interval},
    {ALZW_NO_MEMORY, "no_memory", alzw::Status::no_memory},
    {ALZW_NOT_STARTED, "not_started", alzw::Status::not_started},
    {ALZW_BAD_ARGUMENT, "bad_argument", std::nullopt},
    {ALZW_NOT_A_FRAME, "not_a_frame", alzw::Status::not_a_frame},
    {ALZW_BAD_VERSION, "bad_version", alzw::Status::bad_version},
    {ALZW_BAD_HEADER, "bad_header", alzw::Status::bad_header},
    {ALZW_BAD_BLOCK, "bad_block", alzw::Status::bad_block},
    {ALZW_BAD_TRAILER, "bad_trailer", alzw::Status::bad_trailer},
    {ALZW_BAD_CHECKSUM, "bad_checksum", alzw::Status::bad_checksum},
    {ALZW_FRAME_CUT_SHORT, "frame_cut_short", alzw::Status::cut_short},
    {ALZW_TRAILING_DATA, "trailing_data", alzw::Status::trailing_data},
    {ALZW_BAD_SETTINGS, "bad_settings", alzw::Status::bad_settings},
    {ALZW_BAD_BLOCK_SIZE, "bad_block_size", alzw::Status::bad_block_size},
    {ALZW_SIZE_MISMATCH, "size_mismatch", alzw::Status::size_mismatch},
    {ALZW_MEMORY_LIMIT, "memory_limit", alzw::Status::memory_limit},
    {ALZW_UNSUPPORTED, "unsupported", alzw::Status::unsupported},
};

// So to_c() hands most statuses over as they are.
constexpr bool numbered_alike() {
  for (const CStatus& c : kCStatuses) {
    if (c.status && c.value != ALZW_FRAME_CUT_SHORT && c.value != static_cast<int>(*c.status)) {
      return false;
    }
  }
  return true;
}
static_assert(numbered_alike());

const CStatus* find(alzw_status status) noexcept {
  for (const CStatus& c : kCStatuses) {
    if (c.value == status) return &c;
  }
  return nullptr;
}

}  // namespace

extern "C" {

const char* alzw_status_name(alzw_status status) {
  const CStatus* c = find(status);
  return c == nullptr ? "unknown" : c->name;
}

const char* alzw_describe(alzw_status status) {
  const CStatus* c = find(status);
  if (c == nullptr) return "unknown status";
  if (!c->status) return "a null handle or buffer, or a buffer position past its size";
  return status == ALZW_FRAME_CUT_SHORT ? alzw::describe(*c->status, alzw::Source::frame)
                                        : alzw::describe(*c->status);
}

unsigned alzw_version_number(void) {
  return static_cast<unsigned>(alzw::version_number());
}

const char* alzw_version_string(void) {
  return alzw::version_string();
}

// Taken from a default made alzw::Settings, so the defaults are kept in one place and the C side
// follows when they change.
alzw_settings alzw_default_settings(void) {
  return to_c(alzw::Settings{});
}

alzw_status alzw_settings_validate(const alzw_settings* settings) {
  if (settings == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(to_cpp(*settings).validate(), alzw::Source::stream);
}

alzw_status alzw_settings_validate_wide(const alzw_settings* settings) {
  if (settings == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(to_cpp(*settings).validate_wide(), alzw::Source::stream);
}

// Ownership passes to the caller, who gives it back through alzw_encoder_free. A failed allocation
// or constructor gives null, as there is no status to return. The coder still has to be started
// before use.
alzw_encoder* alzw_encoder_create(void) {
  try {
    return std::make_unique<alzw_encoder>().release();
  } catch (...) {
    return nullptr;
  }
}

// The unique_ptr takes the handle over and deletes it on leaving the function. A null handle does
// nothing, but a handle may be freed only once.
void alzw_encoder_free(alzw_encoder* encoder) {
  std::unique_ptr<alzw_encoder> owned(encoder);
}

alzw_status alzw_encoder_start(alzw_encoder* encoder, const alzw_settings* settings) {
  if (encoder == nullptr || settings == nullptr) return ALZW_BAD_ARGUMENT;
  try {
    return to_c(encoder->coder.start(to_cpp(*settings)), alzw::Source::stream);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

// There is no status to return, so a null handle is ignored silently. Both numbers go to the coder
// unchanged.
void alzw_encoder_set_threads(alzw_encoder* encoder, unsigned threads, size_t chunk_bytes) {
  if (encoder != nullptr) encoder->coder.set_threads(threads, chunk_bytes);
}

alzw_status alzw_encoder_compress(alzw_encoder* encoder, alzw_in_buffer* in, alzw_out_buffer* out) {
  if (encoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, alzw::Source::stream,
                    [encoder](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
                      return encoder->coder.compress(cpp_in, cpp_out);
                    });
}

alzw_status alzw_encoder_finish(alzw_encoder* encoder, alzw_out_buffer* out) {
  if (encoder == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(nullptr, out, alzw::Source::stream,
                    [encoder](alzw::InBuffer&, alzw::OutBuffer& cpp_out) {
                      return encoder->coder.finish(cpp_out);
                    });
}

// A null handle reads as 0, here and in the other counters, so a 0 alone does not tell a missing
// handle from a coder that has counted nothing.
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
    return to_c(decoder->coder.start(to_cpp(*settings)), alzw::Source::stream);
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
  return on_buffers(in, out, alzw::Source::stream,
                    [=](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
                      return decoder->coder.decompress(cpp_in, cpp_out, input_ended != 0);
                    });
}

// Lends a view of bytes held by the decoder. Nothing is copied, so the caller must not free them
// and should copy what it wants to keep before using or freeing the decoder again.
size_t alzw_decoder_trailing(const alzw_decoder* decoder, const void** bytes) {
  const std::span<const std::uint8_t> kept =
      decoder != nullptr ? decoder->coder.trailing() : std::span<const std::uint8_t>{};
  // An empty span may still carry some pointer, so it is turned into null to give callers one
  // clear sign of no bytes. `bytes` itself may be null when only the count is wanted.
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
    if (status != alzw::Status::ok) return to_c(status, alzw::Source::stream);
    alzw::InBuffer in{src, src_size, 0};
    Spill spill{alzw::OutBuffer{dst, capacity, 0}, 0, {}};
    while ((status = encoder.compress(in, spill.out)) == alzw::Status::needs_output) spill.next();
    if (status == alzw::Status::needs_input) {
      while ((status = encoder.finish(spill.out)) == alzw::Status::needs_output) spill.next();
    }
    *written = spill.total();
    if (status != alzw::Status::ok) return to_c(status, alzw::Source::stream);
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
    if (status != alzw::Status::ok) return to_c(status, alzw::Source::stream);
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
    return to_c(status, alzw::Source::stream);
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
    const alzw::Status status = alzw::compress_frame(as_bytes(src, src_size), cpp_header, frame);
    if (status != alzw::Status::ok) return to_c(status, alzw::Source::frame);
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
      if (walk.status != alzw::Status::ok) return to_c(walk.status, alzw::Source::frame);
      *written = static_cast<std::size_t>(std::min<std::uint64_t>(walk.plain_size, SIZE_MAX));
      return ALZW_NEEDS_OUTPUT;
    }
    const alzw::Status status = alzw::frame::restore_walked(
        frames, walk, static_cast<std::uint8_t*>(dst), capacity, *written);
    if (status != alzw::Status::ok) *written = 0;
    return to_c(status, alzw::Source::frame);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

// An unusable buffer gives 0, with no status to tell it from a real digest. Null with size 0 is
// usable and gives the checksum of no bytes.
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

alzw_status alzw_frame_content_size(const void* bytes, size_t size, int* has_content_size,
                                    uint64_t* content_size) {
  if (!usable(bytes, size, 0) || has_content_size == nullptr || content_size == nullptr) {
    return ALZW_BAD_ARGUMENT;
  }
  std::optional<std::uint64_t> recorded;
  const alzw::Status status = alzw::frame_content_size(as_bytes(bytes, size), recorded);
  *has_content_size = recorded ? 1 : 0;
  *content_size = recorded.value_or(0);
  return to_c(status, alzw::Source::frame);
}

// Without settings the bound is worked out for the widest codes, so a caller who has not chosen
// settings can still size a buffer.
size_t alzw_compress_bound(size_t plain_size, const alzw_settings* settings) {
  alzw::Settings widest;
  widest.max_width = alzw::kMaxWidth;
  return alzw::compress_bound(plain_size, settings != nullptr ? to_cpp(*settings) : widest);
}

size_t alzw_frame_bound(size_t plain_size, uint32_t block_size, const alzw_settings* settings) {
  // Null settings give 0 here, not a bound for the widest codes as in alzw_compress_bound, so a 0
  // must not be used as a buffer size.
  if (settings == nullptr) return 0;
  // The larger header, so that the bound holds with a content size or without.
  return alzw::frame_bound(plain_size,
                           alzw::FrameHeader{to_cpp(*settings), block_size, plain_size});
}

alzw_settings alzw_level_settings(int level) {
  return to_c(alzw::level_settings(level));
}

// Filled by position in the order of alzw_frame_options. The two zeros are the content size flag
// and the content size: a level knows nothing about the data, so the caller sets them afterwards
// if the size is known.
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
    return to_c(encoder->coder.start(to_cpp(*options)), alzw::Source::frame);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_frame_encoder_compress(alzw_frame_encoder* encoder, alzw_in_buffer* in,
                                        alzw_out_buffer* out) {
  if (encoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, alzw::Source::frame,
                    [encoder](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
                      return encoder->coder.compress(cpp_in, cpp_out);
                    });
}

alzw_status alzw_frame_encoder_finish(alzw_frame_encoder* encoder, alzw_out_buffer* out) {
  if (encoder == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(nullptr, out, alzw::Source::frame,
                    [encoder](alzw::InBuffer&, alzw::OutBuffer& cpp_out) {
                      return encoder->coder.finish(cpp_out);
                    });
}

alzw_status alzw_frame_encoder_flush(alzw_frame_encoder* encoder, alzw_out_buffer* out) {
  if (encoder == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(nullptr, out, alzw::Source::frame,
                    [encoder](alzw::InBuffer&, alzw::OutBuffer& cpp_out) {
                      return encoder->coder.flush(cpp_out);
                    });
}

alzw_status alzw_frame_encoder_cancel(alzw_frame_encoder* encoder) {
  if (encoder == nullptr) return ALZW_BAD_ARGUMENT;
  encoder->coder.cancel();
  return ALZW_OK;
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

alzw_frame_decoder_options alzw_default_frame_decoder_options(void) {
  const alzw::FrameDecoderOptions options;
  return alzw_frame_decoder_options{options.workers, options.single_frame ? 1 : 0,
                                    options.memory_limit};
}

alzw_status alzw_frame_decoder_start_with(alzw_frame_decoder* decoder,
                                          const alzw_frame_decoder_options* options) {
  if (decoder == nullptr || options == nullptr) return ALZW_BAD_ARGUMENT;
  try {
    return to_c(decoder->coder.start(to_cpp(*options)), alzw::Source::frame);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_frame_decoder_start(alzw_frame_decoder* decoder, unsigned workers,
                                     int single_frame) {
  if (decoder == nullptr) return ALZW_BAD_ARGUMENT;
  const alzw_frame_decoder_options options{workers, single_frame, decoder->memory_limit};
  return alzw_frame_decoder_start_with(decoder, &options);
}

alzw_status alzw_frame_decoder_cancel(alzw_frame_decoder* decoder) {
  if (decoder == nullptr) return ALZW_BAD_ARGUMENT;
  decoder->coder.cancel();
  return ALZW_OK;
}

// Only stores the number. A run that has already started keeps its old limit until the decoder is
// started again.
alzw_status alzw_frame_decoder_set_memory_limit(alzw_frame_decoder* decoder, uint64_t limit) {
  if (decoder == nullptr) return ALZW_BAD_ARGUMENT;
  decoder->memory_limit = limit;
  return ALZW_OK;
}

alzw_status alzw_frame_decoder_decompress(alzw_frame_decoder* decoder, alzw_in_buffer* in,
                                          alzw_out_buffer* out, int input_ended) {
  if (decoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, alzw::Source::frame,
                    [=](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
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

int alzw_frame_decoder_refused_block(const alzw_frame_decoder* decoder, uint32_t* plain_size,
                                     uint64_t* memory_needed) {
  const std::uint32_t size = decoder != nullptr ? decoder->coder.refused_block_size() : 0;
  const std::uint64_t needed = decoder != nullptr ? decoder->coder.memory_needed() : 0;
  if (plain_size != nullptr) *plain_size = size;
  if (memory_needed != nullptr) *memory_needed = needed;
  return needed != 0 ? 1 : 0;
}

size_t alzw_encoder_memory(const alzw_settings* settings) {
  return settings != nullptr ? alzw::encoder_memory(to_cpp(*settings)) : 0;
}

size_t alzw_decoder_memory(const alzw_settings* settings) {
  return settings != nullptr ? alzw::decoder_memory(to_cpp(*settings)) : 0;
}

// The candidates of auto_settings are listed in a vector: out of memory for
// it, no estimate.
uint64_t alzw_frame_encoder_memory(const alzw_frame_options* options) {
  if (options == nullptr) return 0;
  try {
    return alzw::frame_encoder_memory(to_cpp(*options));
  } catch (...) {
    return 0;
  }
}

uint64_t alzw_frame_decoder_memory(const alzw_frame_options* frame,
                                   const alzw_frame_decoder_options* options) {
  if (frame == nullptr || options == nullptr) return 0;
  try {
    return alzw::frame_decoder_memory(to_cpp(*frame), to_cpp(*options));
  } catch (...) {
    return 0;
  }
}

// The header is copied out even when the result is 0, so only a result of 1 means that its values
// came from a frame. With a null `header` the call just asks whether one has been read.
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

// A null handle counts as done, so a loop that runs until ALZW_PART_DONE ends instead of spinning.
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
    return to_c(reader->reader.take(as_bytes(bytes, size), none), alzw::Source::frame);
  } catch (...) {
    return ALZW_NO_MEMORY;
  }
}

alzw_status alzw_frame_reader_skip_payload(alzw_frame_reader* reader) {
  if (reader == nullptr) return ALZW_BAD_ARGUMENT;
  return to_c(reader->reader.skip_payload(), alzw::Source::frame);
}

// The header counts as read once the reader has moved on to a later part. As in
// alzw_frame_decoder_header, the struct is filled in either way.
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

// kind is a plain integer in C, so it is checked before to_cpp casts it to BlockKind; a value that
// is neither coded nor stored ends as ALZW_BAD_ARGUMENT.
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
    const alzw::Status status = alzw::restore_block(to_cpp(*info), as_bytes(payload, size), plain);
    if (status != alzw::Status::ok) return to_c(status, alzw::Source::frame);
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
    const alzw::Status status =
        alzw::restore_block_start(to_cpp(*info), as_bytes(payload, size), count, plain);
    if (status != alzw::Status::ok) return to_c(status, alzw::Source::frame);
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
  return to_c(decoder->coder.start(), alzw::Source::z_file);
}

alzw_status alzw_z_decoder_decompress(alzw_z_decoder* decoder, alzw_in_buffer* in,
                                      alzw_out_buffer* out, int input_ended) {
  if (decoder == nullptr || in == nullptr) return ALZW_BAD_ARGUMENT;
  return on_buffers(in, out, alzw::Source::z_file,
                    [=](alzw::InBuffer& cpp_in, alzw::OutBuffer& cpp_out) {
                      return decoder->coder.decompress(cpp_in, cpp_out, input_ended != 0);
                    });
}

}  // extern "C"
