#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "alzw/alzw.h"
#include "app/everyday/progress.h"
#include "app/file_pump.h"
#include "zformat/z_decoder.h"

namespace alzw {

// The everyday form reads and writes its files this much at a time.
inline constexpr std::size_t kPiece = 1 << 16;

// How coding one open file into another, as a frame (or from a .Z file), ended.
struct FrameRun {
  enum class Outcome { ok, read_failed, write_failed, damaged, no_memory };
  Outcome outcome = Outcome::ok;
  int error_number = 0;        // errno of a failed read or write
  Status damage = Status::ok;  // for damaged: of the frame, or of the .Z file
  BlockPlace damaged_block;    // for a damaged block: where it lies in the file
  std::uint64_t plain = 0;     // plain bytes read or restored
  std::uint64_t packed = 0;    // frame bytes written or read
  // What listing reports, once the frame was read.
  FrameHeader header;
  std::uint64_t frames = 0;  // frames read one after another
  std::uint64_t blocks = 0;
  std::uint64_t stored_blocks = 0;
  std::uint64_t checksum = 0;  // of the last frame
  // A .Z file read instead of frames, and its header.
  bool z_file = false;
  ZHeader z_header;
  // A block refused by the memory limit: what it needs alone, and its size.
  std::uint64_t memory_needed = 0;
  std::uint32_t refused_block_size = 0;

  // The one way a frame or .Z run fails on a status: no_memory is an outcome
  // of its own, any other is damage, which report_outcome() describes.
  FrameRun& fail(Status status);

  // Reads the next piece of `in` into `from`; false after a read error,
  // which the run keeps.
  bool read(FileReader& in, InBuffer& from);

  // Writes what the coder put into `room`; false after a write error, which
  // the run keeps.
  bool write(FileWriter& out, OutBuffer& room);
};

// Writes `in` to `out` as one frame with `options`' settings, block size,
// --auto and workers. The bytes are the same for every number of workers.
// With `record_size`, a regular file's size goes into the header, and a file
// that changes size while it is read ends the run (size_mismatch).
FrameRun write_frame(FileReader& in, FileWriter& out, const FrameOptions& options, bool record_size,
                     Progress& progress);

// Restores the frames read from `in`, one after another, into `out` (no
// descriptor: only checks them), restoring blocks on `workers` threads (0: this one)
// within `memory_limit` bytes (0: none). The restored bytes come out a
// block at a time, in order; whether they are right is known only when the
// result is ok, after the last trailer.
FrameRun read_frame(FileReader& in, FileWriter& out, unsigned workers, std::uint64_t memory_limit,
                    Progress& progress);

// Reads the headers and the trailers of the frames in `in`, passing over the
// payloads (seeking where it can): nothing is restored or checked but them.
// `blocks`, when given, receives every block header.
FrameRun list_frame(FileReader& in, std::vector<BlockInfo>* blocks = nullptr);

}  // namespace alzw
