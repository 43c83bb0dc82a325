#pragma once

// The self-describing frame (doc/FRAME.md), the library's everyday interface
// and what the program's .alzw files hold: a header that records the settings
// and the block size, blocks that each hold one headerless stream of their own
// bytes (a fresh table per block, alzw/stream.h) or the bytes as they are, and
// a trailer with the plain size and an XXH64 checksum of the plain data, so
// that a reader needs no settings and finds any damage. Every block is written
// and read on its own, so blocks may be coded on several threads; only the
// checksum runs through the whole input in order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "alzw/buffers.h"
#include "alzw/settings.h"
#include "alzw/status.h"

#pragma GCC visibility push(default)

namespace alzw {

// The frame calls' status, the one Status (kept under this name for code written against it).
using FrameStatus = Status;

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

// ---------------------------------------------------------------------------
// Levels
//
// The levels kMinLevel..kMaxLevel are the everyday form's -1 .. -9.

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

// ---------------------------------------------------------------------------
// Whole frames in memory

// compress_frame with the options' header, auto_settings and workers:
// the same bytes as a FrameEncoder with those options.
Status compress_frame(std::span<const std::uint8_t> input, const FrameOptions& options,
                      std::vector<std::uint8_t>& out);

// The whole input as one frame in `out` (replacing its contents): a
// FrameEncoder with the header and no workers, so the same bytes.
Status compress_frame(std::span<const std::uint8_t> input, const FrameHeader& header,
                      std::vector<std::uint8_t>& out);

// Restores the frames that are the whole of `frame`, one after another, as
// one stream into `out` (replacing its contents). The headers are walked
// first for the plain size, so `out` is sized once and the output held once.
// Returns ok only for whole, undamaged frames; otherwise the bytes in `out`
// are not to be trusted.
// `header`, when given, receives the first frame header once it has been read.
Status decompress_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out,
                        FrameHeader* header = nullptr);

// The most bytes compress_frame() can write for `plain_size` bytes with
// `header`: the header, then per block its plain bytes plus its plain check
// (18 bytes) and the largest block header (32, one that records settings),
// then the trailer:
//   header.size() + kFrameTrailerSize + blocks * 50 + plain_size,
//   blocks = ceil(plain_size / header.block_size).
// A block never costs more, as one whose payload would not be smaller than
// its bytes is stored; blocks that record no settings cost 18 bytes less
// each. Several frames one after another take the sum of their bounds.
// 0 for a header write_frame_header() refuses; saturates at SIZE_MAX.
std::size_t frame_bound(std::size_t plain_size, const FrameHeader& header);

// True when `bytes` begins with the frame's magic number (A7 4C 5A 57). A
// prefix check only: nothing after the magic is looked at, so a true answer
// does not mean the frame is whole or undamaged. Fewer bytes than the magic
// give false. No headerless packed stream begins with the magic.
bool is_frame(std::span<const std::uint8_t> bytes);

// The content size the frame header at the start of `bytes` records, read
// from the header alone, restoring nothing: ok with `content_size` set, or
// empty when the header records none (the size is unknown); needs_input
// while `bytes` is shorter than the header; or the header's damage as
// FrameReader finds it (not_a_frame, bad_version, unsupported, bad_header).
Status frame_content_size(std::span<const std::uint8_t> bytes,
                          std::optional<std::uint64_t>& content_size);

// ---------------------------------------------------------------------------
// The streaming frame coders
//
// FrameEncoder and FrameDecoder write and read whole frames over the caller's
// buffers (alzw/buffers.h), with the blocks coded on worker threads of their own.

// Where a block lies in the frames a reader was given: its number, counted
// from 1 over every frame (as `alzw -l -v` numbers them), and the offset of
// its block header's first byte from the first byte given, counted from 0.
struct BlockPlace {
  std::uint64_t number = 0;  // 0: no block
  std::uint64_t offset = 0;
};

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
  Status start(const FrameOptions& options);

  // Takes all of `in` it can and writes frame bytes to `out`. Returns
  // needs_input once every input byte is taken, needs_output when `out`
  // filled up first (call again with room; the rest of `in` is still to be
  // given), or the block's failure (no_memory), which stays.
  // not_started before start() or after finish() returned ok.
  Status compress(InBuffer& in, OutBuffer& out);

  // Ends the block being filled and writes every block taken so far, so
  // that the frame bytes written up to here restore all of the input given
  // (a FrameDecoder writes them all before it asks for more input); the
  // frame then goes on. Returns needs_output while `out` is too small for
  // what is left (call again with room), then ok; a failure as compress().
  // With no block being filled it codes nothing and writes no block (the
  // frame header, at the first call); the blocks after it keep the block
  // size, so a flush costs a block shorter than it, only where it is called.
  Status flush(OutBuffer& out);

  // Ends the frame where it stands, unfinished: the blocks in flight stop at
  // their next MiB, or before they begin, their threads end, and the
  // encoder is not started. The destructor and start() do the same.
  void cancel() noexcept;

  // Ends the frame: codes the last block, waits for every block, and writes
  // them and the trailer. Returns needs_output while `out` is too small for
  // what is left (call again with room), then ok; a failure as compress().
  Status finish(OutBuffer& out);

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

// The most memory a FrameDecoder started with `options` holds for frames
// written with `frame` (its header's settings and block size, and with
// auto_settings the widest candidate): slots blocks, as above, each as the
// memory limit charges its largest block, and never above the limit. 0 for
// a frame header write_frame_header() refuses.
std::uint64_t frame_decoder_memory(const FrameOptions& frame, const FrameDecoderOptions& options);

// Restores frames over the caller's buffers. Blocks are restored on the
// workers, up to 2 * workers in flight as the memory limit allows, and their bytes come out in
// order; a damaged block or frame is reported only once every byte before it was written to `out`.
// A payload is gathered as it arrives, so a header claiming a large block costs memory only for the
// bytes it really has: at most about slots * (block_size + payload) + (workers + 1) * coder tables
// for the header's block size, and never above the memory limit. Move-only.
class FrameDecoder {
 public:
  FrameDecoder() noexcept;
  ~FrameDecoder();
  FrameDecoder(FrameDecoder&&) noexcept;
  FrameDecoder& operator=(FrameDecoder&&) noexcept;
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Gets ready for a new stream of frames: ok or no_memory.
  Status start(const FrameDecoderOptions& options);

  // As FrameEncoder::cancel(): the blocks in flight stop at their next MiB
  // of payload, and the decoder is not started. The destructor does the same.
  void cancel() noexcept;

  // Reads frame bytes from `in` and writes restored bytes to `out`.
  // `input_ended` tells that `in` holds the whole rest of the input. Returns
  //   needs_input   every input byte is taken (only while !input_ended, or
  //                 before the first byte of the next frame arrived); when
  //                 the input stops between two blocks, every block before
  //                 is written first (see FrameEncoder::flush);
  //   needs_output  `out` is full: call again with room;
  //   ok            the input ended after a whole frame (with single_frame:
  //                 one frame was read); every byte is written and checked;
  //   a damage      not_a_frame, bad_version, unsupported, bad_header, bad_block,
  //                 bad_trailer, bad_checksum, cut_short, trailing_data,
  //                 bad_block_size, no_memory or memory_limit; later calls
  //                 return it again.
  // Restored bytes are known right only once ok is returned.
  // not_started before start().
  Status decompress(InBuffer& in, OutBuffer& out, bool input_ended);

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

}  // namespace alzw

#pragma GCC visibility pop
