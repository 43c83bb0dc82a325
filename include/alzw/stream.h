#pragma once

// The raw layer: the headerless packed stream that every coded block of a
// frame holds (doc/FORMAT.md). It has no header, so the decoder must be given
// the very Settings the encoder used; the frame (alzw/frame.h) records them
// and checks what it restores.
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
#include <span>
#include <vector>

#include "alzw/buffers.h"
#include "alzw/settings.h"
#include "alzw/status.h"

#pragma GCC visibility push(default)

namespace alzw {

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
// The same for a Decoder started for a stream of `packed_size` bytes, whose
// tables hold only the codes so many bytes can reach (see start() above).
std::size_t decoder_memory(const Settings& settings, std::uint64_t packed_size);
// The same for an Encoder's tables (doc/LIBRARY.md, Memory per width), the
// figure frame_encoder_memory() counts for each coder.
std::size_t encoder_memory(const Settings& settings);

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

#pragma GCC visibility pop
