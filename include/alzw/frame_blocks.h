#pragma once

// A frame block by block, for a reader or writer that handles the blocks
// itself (to list them, or to restore any one on its own): the block header's
// record, the header, block and trailer writers, the restore of one payload,
// the checksum, and the reader that walks a frame in the pieces of its layout.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "alzw/frame.h"
#include "alzw/settings.h"
#include "alzw/status.h"

#pragma GCC visibility push(default)

namespace alzw {

// A block's kind byte. Kinds from 0x80 on are ones a reader may skip: a
// reader that does not know one passes over its payload, restoring nothing
// (its plain size is 0), and a BlockInfo then holds its byte as it is.
enum class BlockKind : std::uint8_t { coded = 1, stored = 2 };

// How `alzw -l -v` names a block of `kind`: "coded", "stored", or "skipped"
// for a kind this library passes over.
const char* kind_name(BlockKind kind);

// What one block header records.
struct BlockInfo {
  BlockKind kind = BlockKind::coded;
  std::uint32_t plain_size = 0;
  std::uint32_t packed_size = 0;  // the payload's size
  bool own_settings = false;      // the block records settings of its own
  Settings settings;              // the settings of its payload
  // The low 32 bits of the XXH64 of its plain bytes, from the plain check
  // before it (doc/FRAME.md section 4): restore_block() then refuses bytes
  // that differ (bad_block).
  std::optional<std::uint32_t> plain_check;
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

// Appends the frame header. Returns ok, bad_settings or bad_block_size.
Status write_frame_header(const FrameHeader& header, std::vector<std::uint8_t>& out);

// Appends one block holding `plain` (1 to kMaxBlockSize bytes): the Encoder
// stream of those bytes with `settings`, or the bytes themselves when that
// stream would not be smaller. With `record_settings` the block header
// records `settings`; without, they must be the frame header's. Thread-safe:
// blocks share nothing. Returns ok, bad_settings, bad_block_size or no_memory.
Status write_block(std::span<const std::uint8_t> plain, const Settings& settings,
                   bool record_settings, std::vector<std::uint8_t>& out, BlockInfo* info = nullptr);

// Restores the payload of one block that `info` describes (as FrameReader
// reads it: kind, plain size, settings) into `plain` (replacing it): ok, or
// bad_block when the payload does not restore exactly the plain size (a
// coded one must be exactly its stream, padding whole), or no_memory.
// Thread-safe: blocks share nothing, so a reader may restore several at
// once and check them against the trailer itself, in order.
Status restore_block(const BlockInfo& info, std::span<const std::uint8_t> payload,
                     std::vector<std::uint8_t>& plain);

// The first `count` plain bytes of that block (all of them when it has fewer)
// into `plain`, for a reader that needs only its start (the end of a line
// that runs on from the block before): ok, bad_block when the payload does
// not restore that far, or no_memory. Only what is restored is checked.
Status restore_block_start(const BlockInfo& info, std::span<const std::uint8_t> payload,
                           std::size_t count, std::vector<std::uint8_t>& plain);

// Appends the trailer.
Status write_frame_trailer(std::uint64_t plain_size, std::uint64_t checksum,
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
//     if (reader.take(bytes, plain) != Status::ok) ...;
//     write plain;
//   }
//   a byte after the trailer is trailing_data.
//
// Move-only. A new or moved-from reader stands before a frame's header with
// nothing read: part() header, wanted() 6 (the magic, version and flags, which
// tell how much of the header follows), counters 0, and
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
  Status take(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& plain);

  // Instead of take() for a payload: passes over it without restoring it,
  // as listing does, or to restore it elsewhere with restore_block(). The
  // trailer's checksum is then not checked: compare stored_checksum().
  Status skip_payload();

  const FrameHeader& header() const;
  const BlockInfo& block() const;  // the block last read
  std::uint64_t blocks() const;
  std::uint64_t plain_size() const;       // restored or skipped so far
  std::uint64_t frame_size() const;       // frame bytes taken so far
  std::uint64_t stored_checksum() const;  // the trailer's, once read
  bool checksum_checked() const;          // false after skip_payload()
  // A small frame (doc/FRAME.md section 8): at most one block, whose plain
  // check stands for the trailer. Its checksum is the XXH64 of the block's
  // bytes once take() restored them (0 after skip_payload()).
  bool small_frame() const;

  struct __attribute__((visibility("hidden"))) Impl;  // defined inside the library only

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace alzw

#pragma GCC visibility pop
