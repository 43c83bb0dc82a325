#pragma once

// alzw: LZW coding with variable-width codes (9 up to 16 bits, or up to 24
// in frames and the coders) and an optional adaptive mode that prunes the
// string table when the ratio worsens.
//
// The packed stream has no header: the decoder must be given the very
// Settings the encoder used. Nothing here prints, throws or keeps global
// state, so any number of coders may run at once on separate threads (one
// coder is used by one thread at a time). A coder starts threads of its own
// only when set_threads() asks for them, and ends them when it is destroyed.
//
// Streaming: the caller owns both buffers. Each call reads from in.src +
// in.pos up to in.size and writes to out.dst + out.pos up to out.size, and
// moves both pos fields on by what it used. Any split of the input and of the
// output space, down to one byte at a time, gives the same bytes as one call
// with everything.
//
//   alzw::Encoder encoder;
//   if (encoder.start(settings) != alzw::Status::ok) ...;
//   alzw::InBuffer in{data, size, 0};
//   alzw::OutBuffer out{buffer, sizeof buffer, 0};
//   while (encoder.compress(in, out) == alzw::Status::needs_output) { write out; out.pos = 0; }
//   ...more input...
//   while (encoder.finish(out) == alzw::Status::needs_output) { write out; out.pos = 0; }
//   write out;

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// What this header declares is the shared library's API; the library hides the rest.
#pragma GCC visibility push(default)

// The library's version, the same as the CMake project's (a test compares
// them). ALZW_VERSION_NUMBER is major * 10000 + minor * 100 + patch.
#define ALZW_VERSION_MAJOR 0
#define ALZW_VERSION_MINOR 4
#define ALZW_VERSION_PATCH 0
#define ALZW_VERSION_NUMBER \
  (ALZW_VERSION_MAJOR * 10000 + ALZW_VERSION_MINOR * 100 + ALZW_VERSION_PATCH)

namespace alzw {

// The version of the library linked in, which may differ from the header's
// ALZW_VERSION_NUMBER when a program is built against one and run with another.
int version_number();
// "major.minor.patch", never null.
const char* version_string();

enum class Status {
  ok,
  needs_input,         // all input was consumed; give more (or finish / end the input)
  needs_output,        // the output buffer is full; give more room and call again
  end_of_stream,       // the decoder met the end code inside the packed input
  cut_short,           // the packed input ended before its end code
  bad_code,            // a code no encoder writes there; see Decoder::bad_code_value
  bad_max_width,       // Settings::max_width is outside the range of the call (see Settings)
  bad_check_interval,  // Settings::check_interval is 0
  no_memory,           // the table could not be allocated
  not_started,         // start() was not called or failed, or the coding has ended
  trailing_data,       // the one-shot decompress read a whole stream, and bytes follow it
};
// Success is ok for the encoder and end_of_stream for the decoder: the
// latter says more, that the end code was found inside the input.

// A short English description of `status`, never null.
const char* describe(Status status);

// The widths of codes: every coder and frame call takes max_width from 9 to
// kMaxWidth; validate() keeps to the narrower kMaxNarrowWidth, the range of
// the nine-argument program and of the streams it reads and writes.
inline constexpr int kMinWidth = 9;
inline constexpr int kMaxNarrowWidth = 16;
inline constexpr int kMaxWidth = 24;

// The six coding settings. A packed stream does not record them.
struct Settings {
  bool adaptive = true;              // prune the table when the ratio worsens
  int max_width = 12;                // largest code width, 9..24 (see validate)
  std::uint32_t keep_threshold = 0;  // a prune keeps strings used more often than this
  std::int32_t keep_width = 0;       // a prune stops past 2^keep_width codes; 0 = max_width,
                                     // below 8 = 9
  std::int32_t check_interval = 10;  // the ratio is checked at the first code, then every
                                     // |check_interval| codes; must not be 0
  std::int32_t trigger_level = 0;    // a prune is tried when the worsening score is below this

  // ok, bad_max_width (max_width outside 9..16) or bad_check_interval (the
  // width is checked first): the settings the nine-argument program accepts.
  Status validate() const;
  // The same with max_width 9..24: what Encoder, Decoder, compress,
  // decompress and every frame call accept.
  Status validate_wide() const;

  bool operator==(const Settings&) const = default;
};

// The caller's input: src[pos, size) is still to be read.
struct InBuffer {
  const void* src = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// The caller's output space: dst[pos, size) may be written.
struct OutBuffer {
  void* dst = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// What one working progress check saw; the encoder and the decoder of one
// stream report the same figures at the same checks.
struct CheckRecord {
  std::int64_t check_number = 0;  // 1 for the first call of a coding
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;
  float ratio = 0;
  float change = 0;
  float score = 0;  // the value compared with the trigger level
  bool table_full = false;
  std::uint32_t next_free = 0;  // the table's next code after the check
  int width = 0;                // the table's code width after the check
  std::int64_t kept = -1;       // roots carried by a prune attempt, -1 = no attempt
  std::uint32_t entries = 0;    // entries in the table after a prune that kept roots, else 0
};

// Called at every working progress check, on the coding thread.
struct CheckObserver {
  void (*on_check)(void* context, const CheckRecord& record) = nullptr;
  void* context = nullptr;
};

// The most threads one coder runs on: set_threads() here and the frame
// coders' workers take a larger count as this one.
inline constexpr unsigned kMostThreads = 256;

// Compresses one stream. Move-only; a moved-from encoder must be started again.
class Encoder {
 public:
  Encoder() noexcept;
  ~Encoder();
  Encoder(Encoder&&) noexcept;
  Encoder& operator=(Encoder&&) noexcept;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Checks the settings and allocates the table, dropping any earlier
  // stream. Returns ok, the settings' status from validate_wide(), or
  // no_memory. The table's memory grows with max_width: doc/LIBRARY.md
  // gives it for each width.
  Status start(const Settings& settings);

  // The same for a stream of `plain_size` bytes: the table is sized and
  // cleared for the codes such a stream can reach, at most plain_size + 320,
  // not for every code of max_width, so that a small input costs little at
  // any width. The packed bytes are the same either way. A stream that
  // turns out longer codes right all the same: its table grows as the input
  // comes, and compress() returns no_memory, taking nothing, if it cannot.
  Status start(const Settings& settings, std::uint64_t plain_size);

  // The observer of the progress checks from now on (none by default).
  void set_observer(CheckObserver observer);

  // Lets the encoder use up to `threads` threads (1, the default: the
  // calling thread alone) on the stretches where the table is full and does
  // not change: there the input is parsed in chunks of `chunk_bytes` (0:
  // 1 MiB) from several starting points at once, and the parses are joined
  // where their codes meet. The packed bytes, the counters and the
  // observer's records are the same for every thread count and chunk size.
  // With more than one thread the encoder gathers up to `threads` chunks of
  // input before it codes them, so compress() may take input and write
  // nothing until then; finish() codes what is gathered. Threads the system
  // refuses are done without; more than kMostThreads act as kMostThreads,
  // chunks above 64 MiB as 64 MiB; with max_width above 16 the encoder codes
  // on the calling thread alone. Set before start() or between calls.
  void set_threads(unsigned threads, std::size_t chunk_bytes = 0);

  // Consumes all of `in` it can and writes packed bytes to `out`. Returns
  // needs_input once every input byte is taken and every byte it could write
  // is written, or needs_output when `out` filled up first (call again with
  // room; the rest of `in` is still to be given). A few bytes may wait inside
  // the encoder until there is room. not_started before start().
  Status compress(InBuffer& in, OutBuffer& out);

  // Ends the stream: writes the last code, the end code and the padding.
  // Returns needs_output while `out` is too small for what is left (call
  // again with room), then ok; after that the encoder is finished until the
  // next start(). not_started before start().
  Status finish(OutBuffer& out);

  // Bits counted on the plain side (8 per byte read, and 8 for each time the
  // end of the input was met) and on the packed side (every code, not the
  // padding).
  std::uint64_t plain_bits() const;
  std::uint64_t packed_bits() const;
  // Prune attempts so far, whether or not they kept anything.
  std::uint64_t prune_attempts() const;

  // The hidden state, defined inside the library only; the shared library does not export it.
  struct __attribute__((visibility("hidden"))) Impl;

 private:
  __attribute__((visibility("hidden"))) Status start_with_reach(const Settings& settings,
                                                                std::uint64_t reach);
  std::unique_ptr<Impl> impl_;
  CheckObserver observer_;
  unsigned threads_ = 1;
  std::size_t chunk_bytes_ = 0;
};

// Restores one stream. Move-only; a moved-from decoder must be started again.
class Decoder {
 public:
  Decoder() noexcept;
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // As Encoder::start, with the settings the stream was compressed with.
  Status start(const Settings& settings);

  // The same for a packed stream of `packed_size` bytes: each code takes at
  // least 9 bits, so the table is sized for at most 8 * packed_size / 9 +
  // 327 codes. A longer stream restores right all the same: the table grows
  // as the input comes, and decompress() returns no_memory, taking nothing,
  // if it cannot.
  Status start(const Settings& settings, std::uint64_t packed_size);

  void set_observer(CheckObserver observer);

  // As Encoder::set_threads: where the table is full and does not change,
  // every code has the same width, so the codes are split at known bit
  // offsets and restored on up to `threads` threads, `chunk_bytes` (0:
  // 256 KiB) of packed input each. The restored bytes, the statuses, the
  // counters and the observer's records are the same for every thread count
  // and chunk size. With more than one thread the decoder gathers up to
  // `threads` chunks of packed input before it restores them (all of it once
  // the input has ended), so decompress() may return needs_input without
  // writing anything.
  void set_threads(unsigned threads, std::size_t chunk_bytes = 0);

  // Reads packed bytes from `in` and writes restored bytes to `out`.
  // `input_ended` tells that `in` holds the whole rest of the packed stream:
  // past its end every byte reads as 0xFF, so a stream cut short ends in an
  // all-ones code. Returns
  //   needs_input    every input byte is taken (only while !input_ended);
  //   needs_output   `out` is full: call again with room;
  //   end_of_stream  the end code was read, and it lies inside the input;
  //   cut_short      the input ended before its end code;
  //   bad_code       a code no encoder can have written there.
  // The last three come only once every restored byte before them has been
  // written to `out`; later calls return them again. With end_of_stream,
  // in.pos is the first byte after the stream (its padding's last whole
  // byte; or in.size, the input having ended inside the padding), for any
  // piece sizes and thread counts, but for the trailing() bytes: needs_input
  // comes first while the input given ends inside the padding. Bytes of `out`
  // past out.pos (up to out.size) may be overwritten. After needs_input the
  // next call may read back the bytes this one wrote to `out`: keep them as
  // they were until then. Handed back the same room with out.pos where this
  // call left it, the next call writes on there without copying its history.
  Status decompress(InBuffer& in, OutBuffer& out, bool input_ended);

  // After end_of_stream: the bytes after the stream that earlier calls took
  // (read ahead) and in.pos could not give back; they come before the
  // caller's in.pos. Empty otherwise. Valid until start() or destruction.
  std::span<const std::uint8_t> trailing() const;

  // After end_of_stream: the padding bytes the input ended without (0 when
  // it held the whole stream). A headerless stream restores the same bytes
  // without them; a frame's payload must hold them all.
  std::size_t missing_padding() const;

  // The code that bad_code refused; 0 before or after any other ending.
  std::uint32_t bad_code_value() const;

  std::uint64_t plain_bits() const;
  std::uint64_t packed_bits() const;
  std::uint64_t prune_attempts() const;

  // The hidden state, defined inside the library only; the shared library does not export it.
  struct __attribute__((visibility("hidden"))) Impl;

 private:
  __attribute__((visibility("hidden"))) Status start_with_reach(const Settings& settings,
                                                                std::uint64_t reach);
  std::unique_ptr<Impl> impl_;
  CheckObserver observer_;
  unsigned threads_ = 1;
  std::size_t chunk_bytes_ = 0;
};

// The most memory a Decoder started with `settings` holds, its tables and
// its output window, on one thread (set_threads adds the batches' own): for a
// caller that budgets memory. 0 for settings that validate_wide() refuses.
std::size_t decoder_memory(const Settings& settings);

// Compresses `input` into `out` (replacing its contents). Returns ok, a
// settings status or no_memory.
Status compress(std::span<const std::uint8_t> input, const Settings& settings,
                std::vector<std::uint8_t>& out);

// The most bytes the packed stream of any `plain_size` bytes can take with
// `settings`: an output buffer of this size, given whole to one coding, never
// fills. Only max_width counts (settings that validate_wide() refuses count
// as max_width 24): a prune only lowers widths, and every code stands for at
// least one byte. The worst case is every byte a code of its own, and the
// bound is exactly that stream's size, which some inputs reach:
//   plain_size 0: 3 bytes (FF FF C0);
//   plain_size n >= 1: the codes of bytes 1 to n - 1 take the widths of the
//     table codes 256, 257, ... they assign (9 bits for 255 codes, then w
//     bits for the next 2^(w-1) - 1 codes, max_width for all the rest); the
//     final code and the end code take the widths that the width rule of
//     doc/FORMAT.md gives c + 2 and c + 3, c the last code assigned (255 for
//     none); then padding of the end code's width plus 1 bits;
//     bytes = floor(bits / 8).
// So it is never above floor((max_width * (n + 2) + 1) / 8), and tends to
// n * max_width / 8. Saturates at SIZE_MAX.
std::size_t compress_bound(std::size_t plain_size, const Settings& settings);

// Restores `packed` into `out` (replacing its contents), the packed stream
// being the whole span. Returns end_of_stream on success, trailing_data
// when the stream is whole but bytes follow it (its bytes are restored all
// the same), or cut_short, bad_code (with the code in *bad_code when
// given), a settings status or no_memory; the bytes restored before a
// failure stay in `out`.
Status decompress(std::span<const std::uint8_t> packed, const Settings& settings,
                  std::vector<std::uint8_t>& out, std::uint32_t* bad_code = nullptr);

}  // namespace alzw

// ---------------------------------------------------------------------------
// Frames
//
// A frame wraps the headerless stream in a self-describing container (see
// doc/FRAME.md): a header that records the settings and the block size,
// blocks that each hold one Encoder stream of their own bytes (a fresh table
// per block) or the bytes as they are, and a trailer with the plain size and
// an XXH64 checksum of the plain data. Every block is written and read on its
// own, so blocks may be coded on several threads; only the checksum runs
// through the whole input in order.

namespace alzw {

enum class FrameStatus {
  ok,
  not_a_frame,     // the first bytes are not the frame's magic number
  bad_version,     // a version byte no alzw writes there: 0, or a damaged one in a header
                   // sound but for it (a newer version is unsupported)
  bad_header,      // the frame header's checksum or one of its fields is wrong
  bad_block,       // a block header's checksum or sizes are wrong, or its payload does
                   // not restore exactly its plain size or is not exactly its stream
  bad_trailer,     // the trailer's fields are wrong, or its plain size is not the blocks'
  bad_checksum,    // the restored data's checksum is not the trailer's
  cut_short,       // the frame ends before its trailer
  trailing_data,   // bytes follow the trailer
  bad_settings,    // settings no coder accepts (see Settings::validate_wide)
  bad_block_size,  // a block size outside 1..kMaxBlockSize, or a block larger than it
  no_memory,
  // The streaming frame coders' own (FrameEncoder, FrameDecoder):
  needs_input,   // all input was consumed; give more (or finish / end the input)
  needs_output,  // the output buffer is full; give more room and call again
  not_started,   // start() was not called or failed, or the coding has ended
  // The input's size differs from the content size the header records.
  size_mismatch,
  // FrameDecoder's: a block needs more memory than the memory limit, even alone
  memory_limit,
  // A newer version, or a header flag or block kind a reader must understand
  // that this one does not: made by a newer alzw, not damaged (doc/FRAME.md).
  unsupported,
};

// A short English description of `status`, never null.
const char* describe(FrameStatus status);

inline constexpr std::uint32_t kMaxBlockSize = 1u << 28;
inline constexpr std::size_t kFrameHeaderSize = 32;  // without a content size
inline constexpr std::size_t kFrameHeaderWithSize = 40;
inline constexpr std::size_t kFrameTrailerSize = 18;

// What the frame header records; by default the default level's (see
// kDefaultLevel below): TAK 18 0 0 1000 1 in blocks of 16 MiB.
struct FrameHeader {
  Settings settings{true, 18, 0, 0, 1000, 1};
  std::uint32_t block_size = 16u << 20;  // the largest plain size of a block
  // The plain bytes the frame holds, recorded when the writer knows them
  // ahead (a header of kFrameHeaderWithSize bytes). A writer then refuses
  // any other number of bytes (size_mismatch); a reader refuses a frame
  // whose blocks or trailer disagree with it. Readers from before this field
  // refuse such a frame as a damaged header.
  std::optional<std::uint64_t> content_size;

  std::size_t size() const { return content_size ? kFrameHeaderWithSize : kFrameHeaderSize; }
};

// A block's kind byte. Kinds from 0x80 on are ones a reader may skip: a
// reader that does not know one passes over its payload, restoring nothing
// (its plain size is 0), and a BlockInfo then holds its byte as it is.
enum class BlockKind : std::uint8_t { coded = 1, stored = 2 };

// How `alzw -l -v` names a block of `kind`: "coded", "stored", or "skipped"
// for a kind this library passes over.
const char* kind_name(BlockKind kind);

// Where a block lies in the frames a reader was given: its number, counted
// from 1 over every frame (as `alzw -l -v` numbers them), and the offset of
// its block header's first byte from the first byte given, counted from 0.
struct BlockPlace {
  std::uint64_t number = 0;  // 0: no block
  std::uint64_t offset = 0;
};

// What one block header records.
struct BlockInfo {
  BlockKind kind = BlockKind::coded;
  std::uint32_t plain_size = 0;
  std::uint32_t packed_size = 0;  // the payload's size
  bool own_settings = false;      // the block records settings of its own
  Settings settings;              // the settings of its payload
};

// The XXH64 (seed 0) of the plain data, fed in order.
class FrameChecksum {
 public:
  FrameChecksum() noexcept;
  void update(std::span<const std::uint8_t> bytes) noexcept;
  std::uint64_t digest() const noexcept;

 private:
  alignas(8) unsigned char state_[96];
};

// True when `bytes` begins with the frame's magic number (A7 4C 5A 57). A
// prefix check only: nothing after the magic is looked at, so a true answer
// does not mean the frame is whole or undamaged. Fewer bytes than the magic
// give false. No headerless packed stream begins with the magic.
bool is_frame(std::span<const std::uint8_t> bytes);

// The most bytes compress_frame() can write for `plain_size` bytes with
// `header`: the header, then per block its plain bytes plus the largest
// block header (32, one that records settings), then the trailer:
//   header.size() + kFrameTrailerSize + blocks * 32 + plain_size,
//   blocks = ceil(plain_size / header.block_size).
// A block never costs more, as one whose payload would not be smaller than
// its bytes is stored; blocks that record no settings cost 18 bytes less
// each. Several frames one after another take the sum of their bounds.
// 0 for a header write_frame_header() refuses; saturates at SIZE_MAX.
std::size_t frame_bound(std::size_t plain_size, const FrameHeader& header);

// Appends the frame header. Returns ok, bad_settings or bad_block_size.
FrameStatus write_frame_header(const FrameHeader& header, std::vector<std::uint8_t>& out);

// Appends one block holding `plain` (1 to kMaxBlockSize bytes): the Encoder
// stream of those bytes with `settings`, or the bytes themselves when that
// stream would not be smaller. With `record_settings` the block header
// records `settings`; without, they must be the frame header's. Thread-safe:
// blocks share nothing. Returns ok, bad_settings, bad_block_size or no_memory.
FrameStatus write_block(std::span<const std::uint8_t> plain, const Settings& settings,
                        bool record_settings, std::vector<std::uint8_t>& out,
                        BlockInfo* info = nullptr);

// Restores the payload of one block that `info` describes (as FrameReader
// reads it: kind, plain size, settings) into `plain` (replacing it): ok, or
// bad_block when the payload does not restore exactly the plain size (a
// coded one must be exactly its stream, padding whole), or no_memory.
// Thread-safe: blocks share nothing, so a reader may restore several at
// once and check them against the trailer itself, in order.
FrameStatus restore_block(const BlockInfo& info, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t>& plain);

// The first `count` plain bytes of that block (all of them when it has fewer)
// into `plain`, for a reader that needs only its start (the end of a line
// that runs on from the block before): ok, bad_block when the payload does
// not restore that far, or no_memory. Only what is restored is checked.
FrameStatus restore_block_start(const BlockInfo& info, std::span<const std::uint8_t> payload,
                                std::size_t count, std::vector<std::uint8_t>& plain);

// Appends the trailer.
FrameStatus write_frame_trailer(std::uint64_t plain_size, std::uint64_t checksum,
                                std::vector<std::uint8_t>& out);

// Reads a frame in the pieces its layout gives: each take() is handed
// exactly wanted() bytes, the next piece of the frame, and returns ok or
// the damage it found (after which the reader stays failed). Restored bytes
// come out of the payload pieces, one block at a time. Allocates no more
// than one block's plain bytes, whatever the frame claims.
//
//   FrameReader reader;
//   while (!reader.done()) {
//     read exactly reader.wanted() bytes (fewer: the frame is cut short);
//     if (reader.take(bytes, plain) != FrameStatus::ok) ...;
//     write plain;
//   }
//   a byte after the trailer is trailing_data.
//
// Move-only. A new or moved-from reader stands before a frame's header with
// nothing read: part() header, wanted() kFrameHeaderSize, counters 0, and
// header() and block() the defaults. It allocates its state at its first
// take() or skip_payload(), which return no_memory when it cannot; the reader
// then stays new.
class FrameReader {
 public:
  enum class Part { header, block_start, block_header, payload, trailer, done };

  FrameReader() noexcept;
  ~FrameReader();
  FrameReader(FrameReader&&) noexcept;
  FrameReader& operator=(FrameReader&&) noexcept;
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  std::size_t wanted() const;  // 0 once done or failed
  Part part() const;
  bool done() const { return part() == Part::done; }

  // `plain` is replaced by the bytes restored from this piece (none but for
  // a payload). Fewer bytes than wanted() mean the frame ends there:
  // cut_short, or not_a_frame when they do not begin with the magic.
  FrameStatus take(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain);

  // Instead of take() for a payload: passes over it without restoring it,
  // as listing does, or to restore it elsewhere with restore_block(). The
  // trailer's checksum is then not checked: compare stored_checksum().
  FrameStatus skip_payload();

  const FrameHeader& header() const;
  const BlockInfo& block() const;  // the block last read
  std::uint64_t blocks() const;
  std::uint64_t plain_size() const;       // restored or skipped so far
  std::uint64_t frame_size() const;       // frame bytes taken so far
  std::uint64_t stored_checksum() const;  // the trailer's, once read
  bool checksum_checked() const;          // false after skip_payload()

  struct __attribute__((visibility("hidden"))) Impl;  // defined inside the library only

 private:
  std::unique_ptr<Impl> impl_;
};

// The whole input as one frame in `out` (replacing its contents): a
// FrameEncoder with the header and no workers, so the same bytes.
FrameStatus compress_frame(std::span<const std::uint8_t> input, const FrameHeader& header,
                           std::vector<std::uint8_t>& out);

// Restores the frames that are the whole of `frame`, one after another, as
// one stream into `out` (replacing its contents). The headers are walked
// first for the plain size, so `out` is sized once and the output held once.
// Returns ok only for whole, undamaged frames; otherwise the bytes in `out`
// are not to be trusted.
// `header`, when given, receives the first frame header once it has been read.
FrameStatus decompress_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out,
                             FrameHeader* header = nullptr);

}  // namespace alzw

// ---------------------------------------------------------------------------
// Levels and the streaming frame coders
//
// The levels kMinLevel..kMaxLevel are the everyday form's -1 .. -9; FrameEncoder and
// FrameDecoder write and read whole frames over the caller's buffers, with
// the blocks coded on worker threads of their own.

namespace alzw {

inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 9;
inline constexpr int kDefaultLevel = 6;

// How a frame is written.
struct FrameOptions {
  FrameHeader header;          // the frame's settings and block size
  bool auto_settings = false;  // each block keeps the smallest of auto_candidates(header.settings)
  // 0: every block is coded on the calling thread; N: on N worker threads
  // (more than kMostThreads act as kMostThreads). The frame's bytes are the same for every N.
  unsigned workers = 0;
  // The plain bytes expected, 0 when unknown. With auto_settings and fewer
  // blocks than workers, the spare workers share each block's candidates;
  // the bytes do not depend on it.
  std::uint64_t size_hint = 0;
  // Each block's coder looks one string ahead before it writes one, and may
  // write a shorter string where the next then reaches farther: smaller,
  // slower, and read by every reader alike (doc/LIBRARY.md).
  bool lookahead = false;
};

// The coding of a level: its settings, block size, lookahead and
// auto_settings, one row of the level table (frame/levels.cpp), shown in
// the manual's LEVELS and the README's Levels. The memory of each is in
// doc/BENCHMARKS.md. A level outside kMinLevel..kMaxLevel gives
// settings of max_width 0 and a block size of 0, which every coder refuses:
// FrameEncoder::start() and compress_frame() with bad_settings (bad_block_size
// once the caller puts settings of its own in the header), Encoder::start()
// with bad_max_width.
//
// Settings{} stays TAK 12 0 0 10 0: the headerless stream records no
// settings, so its default is what every stream written without naming them
// was packed with.
Settings level_settings(int level);
FrameOptions level_options(int level);

// What auto_settings tries on every block of a frame whose header has the
// settings `first`, in the order a tie is settled (the earliest wins): `first`
// itself, so that a block never packs larger than without auto_settings, then
// a few settings measured over Silesia and the corpus, from 20 bits down to 12.
std::vector<Settings> auto_candidates(const Settings& first);

// How far a frame coder has come, for a progress display: read with
// progress() on any thread, also while another is inside the coder's calls.
// The first two move while a block is coded, about a MiB at a time.
struct FrameProgress {
  // Of the coder's input, the bytes coded so far: plain bytes for a
  // FrameEncoder, payload bytes for a FrameDecoder.
  std::uint64_t input = 0;
  std::uint64_t plain = 0;  // plain bytes coded, or restored, so far
  // The plain bytes of the blocks coded (restored) whole, and their frame
  // bytes (block headers and payloads): the space saved so far.
  std::uint64_t blocks_plain = 0;
  std::uint64_t blocks_packed = 0;
};

// Writes one frame over the caller's buffers, with the Encoder's streaming
// contract: any split of the input and of the output space, down to one
// byte, gives the same bytes, which are compress_frame()'s for the same
// header (with auto_settings, the smallest candidate of every block). Move-only.
//
// The input is cut into blocks of header.block_size bytes; a whole block is
// handed to a worker, and up to 2 * workers blocks (one with no workers) are
// in flight at once, each coded in place behind its header, in the memory of
// slots = workers + ceil(workers / 4) blocks and their packed bytes: about
//   slots * (block_size + packed block) + (workers + 1) * coder tables
// plus, with auto_settings, a trial and a best block per worker sharing a
// block's candidates. What the program measures with it is in
// doc/BENCHMARKS.md.
class FrameEncoder {
 public:
  FrameEncoder() noexcept;
  ~FrameEncoder();
  FrameEncoder(FrameEncoder&&) noexcept;
  FrameEncoder& operator=(FrameEncoder&&) noexcept;
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  // Checks the header and gets ready, dropping any earlier frame (its blocks
  // in flight are waited for). Returns ok, bad_settings, bad_block_size or
  // no_memory; the frame header is written by the first compress() or finish().
  FrameStatus start(const FrameOptions& options);

  // Takes all of `in` it can and writes frame bytes to `out`. Returns
  // needs_input once every input byte is taken, needs_output when `out`
  // filled up first (call again with room; the rest of `in` is still to be
  // given), or the block's failure (no_memory), which stays.
  // not_started before start() or after finish() returned ok.
  FrameStatus compress(InBuffer& in, OutBuffer& out);

  // Ends the frame: codes the last block, waits for every block, and writes
  // them and the trailer. Returns needs_output while `out` is too small for
  // what is left (call again with room), then ok; a failure as compress().
  FrameStatus finish(OutBuffer& out);

  std::uint64_t plain_in() const;   // plain bytes taken so far
  std::uint64_t frame_out() const;  // frame bytes written so far
  std::uint64_t blocks() const;     // blocks written so far
  std::uint64_t stored_blocks() const;
  std::uint64_t checksum() const;  // the trailer's, once finish() returned ok
  // The plain bytes coded so far, blocks in flight included. With
  // auto_settings each candidate's coding counts its share of the block's
  // bytes. Unlike the rest, it may be called on another thread while
  // compress() or finish() run (not while start(), a move or the destructor
  // does).
  FrameProgress progress() const;

  struct __attribute__((visibility("hidden"))) Impl;  // defined inside the library only

 private:
  std::unique_ptr<Impl> impl_;
};

// The most memory a FrameEncoder started with `options` holds, in bytes:
// its window's rooms (2 * slots blocks' worth, as above) and the tables of a
// coder for each job at once (workers + 1), each sized to the block, with
// auto_settings a trial and a best block per worker and the widest
// candidate's tables. Pages untouched stay free, so a run usually peaks
// lower (doc/LIBRARY.md). 0 for options that start() refuses.
std::uint64_t frame_encoder_memory(const FrameOptions& options);

// The memory a FrameDecoder holds for its blocks by default: 1280 MiB, which
// holds any one block (at most 256 MiB of plain bytes and a smaller payload,
// with the decoder_memory() of 24-bit codes), so it never refuses a sound
// frame, only restores fewer blocks at once.
inline constexpr std::uint64_t kDefaultMemoryLimit = std::uint64_t{1280} << 20;

// How frames are read.
struct FrameDecoderOptions {
  unsigned workers = 0;  // as FrameOptions::workers, for restoring blocks
  // false: frames one after another restore as one stream, and anything
  // else after a frame is trailing_data; true: stop after one frame, with
  // in.pos at its first byte after it.
  bool single_frame = false;
  // The most bytes the blocks in flight may hold (payloads, restored bytes,
  // decoders), counted from each block header before anything is allocated
  // for the block: the blocks restored at once are as many as fit, down to
  // one; a block that does not fit alone ends the run with memory_limit.
  // 0: no limit.
  std::uint64_t memory_limit = kDefaultMemoryLimit;
};

// Restores frames over the caller's buffers. Blocks are restored on the
// workers, up to workers + ceil(workers / 4) at once as the memory
// limit allows, and their bytes come out in order; a damaged block or frame
// is reported only once every byte before it was written to `out`. A payload
// is gathered as it arrives, so a header claiming a large block costs memory
// only for the bytes it really has: at most about slots * (block_size +
// payload) + (workers + 1) * coder tables for the header's block size, and
// never above the memory limit. Move-only.
class FrameDecoder {
 public:
  FrameDecoder() noexcept;
  ~FrameDecoder();
  FrameDecoder(FrameDecoder&&) noexcept;
  FrameDecoder& operator=(FrameDecoder&&) noexcept;
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Gets ready for a new stream of frames: ok or no_memory.
  FrameStatus start(const FrameDecoderOptions& options);

  // Reads frame bytes from `in` and writes restored bytes to `out`.
  // `input_ended` tells that `in` holds the whole rest of the input. Returns
  //   needs_input   every input byte is taken (only while !input_ended, or
  //                 before the first byte of the next frame arrived);
  //   needs_output  `out` is full: call again with room;
  //   ok            the input ended after a whole frame (with single_frame:
  //                 one frame was read); every byte is written and checked;
  //   a damage      not_a_frame, bad_version, unsupported, bad_header, bad_block,
  //                 bad_trailer, bad_checksum, cut_short, trailing_data,
  //                 bad_block_size, no_memory or memory_limit; later calls
  //                 return it again.
  // Restored bytes are known right only once ok is returned.
  // not_started before start().
  FrameStatus decompress(InBuffer& in, OutBuffer& out, bool input_ended);

  std::uint64_t frames() const;         // whole frames read
  std::uint64_t blocks() const;         // blocks restored and written, over every frame
  std::uint64_t stored_blocks() const;  // of those, stored ones
  std::uint64_t frame_in() const;       // frame bytes taken so far
  std::uint64_t plain_out() const;      // restored bytes written so far
  // The first frame's header, once read (the default header before).
  const FrameHeader& header() const;
  bool header_read() const;
  std::uint64_t checksum() const;  // the last whole frame's
  // After bad_block: where the damaged block lies (in a file read from its
  // start, the offset is the file's); no block after any other status.
  BlockPlace damaged_block() const;
  // After memory_limit: the memory the refused block needs alone, and its
  // plain size; 0 before.
  std::uint64_t memory_needed() const;
  std::uint32_t refused_block_size() const;
  // The payload and plain bytes restored so far, blocks in flight included;
  // on any thread, as FrameEncoder::progress().
  FrameProgress progress() const;

  struct __attribute__((visibility("hidden"))) Impl;  // defined inside the library only

 private:
  std::unique_ptr<Impl> impl_;
};

// compress_frame with the options' header, auto_settings and workers:
// the same bytes as a FrameEncoder with those options.
FrameStatus compress_frame(std::span<const std::uint8_t> input, const FrameOptions& options,
                           std::vector<std::uint8_t>& out);

}  // namespace alzw

#pragma GCC visibility pop
