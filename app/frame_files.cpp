#include "app/frame_files.h"

#include <cerrno>
#include <vector>

namespace alzw {

namespace {

constexpr std::size_t kPiece = 1 << 20;

// Reads up to `n` bytes into `buffer` (replacing it), growing it with what
// really arrives, so that a frame claiming a large block costs memory only
// for the bytes it holds. False on a read error (errno kept in run).
bool read_up_to(std::FILE* in, std::size_t n, std::vector<std::uint8_t>& buffer, FrameRun& run) {
  buffer.clear();
  while (buffer.size() < n) {
    const std::size_t at = buffer.size();
    const std::size_t want = std::min(kPiece, n - at);
    try {
      buffer.resize(at + want);
    } catch (...) {
      run.outcome = FrameRun::Outcome::no_memory;
      return false;
    }
    const std::size_t got = std::fread(buffer.data() + at, 1, want, in);
    buffer.resize(at + got);
    if (got < want) {
      if (std::ferror(in)) {
        run.outcome = FrameRun::Outcome::read_failed;
        run.error_number = errno;
        return false;
      }
      break;
    }
  }
  return true;
}

bool write_all(std::FILE* out, std::span<const std::uint8_t> bytes, FrameRun& run) {
  if (out == nullptr || bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    run.outcome = FrameRun::Outcome::write_failed;
    run.error_number = errno;
    return false;
  }
  return true;
}

FrameRun& damaged(FrameRun& run, FrameStatus status) {
  if (status == FrameStatus::no_memory) {
    run.outcome = FrameRun::Outcome::no_memory;
  } else {
    run.outcome = FrameRun::Outcome::damaged;
    run.damage = status;
  }
  return run;
}

// Reads the frames of `in`, one after another, as `alzw -c a b` writes them;
// `out` gets the restored bytes unless listing.
FrameRun read_frame_pieces(std::FILE* in, std::FILE* out, bool listing, Progress* progress) {
  FrameRun run;
  std::vector<std::uint8_t> piece;
  std::vector<std::uint8_t> plain;
  for (;;) {
    FrameReader reader;
    while (!reader.done()) {
      const std::size_t n = reader.wanted();
      if (listing && reader.part() == FrameReader::Part::payload) {
        // Seeking passes over a payload without reading it; a pipe is read through.
        if (fseeko(in, static_cast<off_t>(n), SEEK_CUR) != 0) {
          if (!read_up_to(in, n, piece, run)) return run;
          if (piece.size() < n) return damaged(run, FrameStatus::cut_short);
        }
        if (reader.block().kind == BlockKind::stored) ++run.stored_blocks;
        reader.skip_payload();
        continue;
      }
      if (!read_up_to(in, n, piece, run)) return run;
      FrameStatus status = reader.take(piece, plain);  // a short piece: cut_short
      // After a whole frame, only another frame may follow.
      if (run.frames != 0 && status == FrameStatus::not_a_frame) {
        status = FrameStatus::trailing_data;
      }
      if (status != FrameStatus::ok) return damaged(run, status);
      if (reader.part() == FrameReader::Part::block_start && !plain.empty()) {
        if (reader.block().kind == BlockKind::stored) ++run.stored_blocks;
        if (!write_all(out, plain, run)) return run;
        if (progress != nullptr) {
          progress->update(run.packed + reader.frame_size(), run.plain + reader.plain_size(),
                           run.packed + reader.frame_size());
        }
      }
    }
    if (run.frames == 0) run.header = reader.header();
    ++run.frames;
    run.plain += reader.plain_size();
    run.packed += reader.frame_size();
    run.blocks += reader.blocks();
    run.checksum = reader.stored_checksum();
    // A seek past the end of a file succeeds; the trailer's read then
    // fails, so a listed frame is whole too.
    const int next = std::fgetc(in);
    if (next == EOF) break;
    std::ungetc(next, in);
  }
  if (std::ferror(in)) {
    run.outcome = FrameRun::Outcome::read_failed;
    run.error_number = errno;
  }
  return run;
}

}  // namespace

FrameRun write_frame(std::FILE* in, std::FILE* out, const FrameHeader& header, Progress& progress) {
  FrameRun run;
  run.header = header;
  std::vector<std::uint8_t> bytes;
  const FrameStatus started = write_frame_header(header, bytes);
  if (started != FrameStatus::ok) return damaged(run, started);
  if (!write_all(out, bytes, run)) return run;
  run.packed = bytes.size();
  FrameChecksum checksum;
  std::vector<std::uint8_t> block;
  for (;;) {
    if (!read_up_to(in, header.block_size, block, run)) return run;
    if (block.empty()) break;
    checksum.update(block);
    bytes.clear();
    BlockInfo info;
    const FrameStatus status = write_block(block, header.settings, false, bytes, &info);
    if (status != FrameStatus::ok) return damaged(run, status);
    if (!write_all(out, bytes, run)) return run;
    run.plain += block.size();
    run.packed += bytes.size();
    ++run.blocks;
    if (info.kind == BlockKind::stored) ++run.stored_blocks;
    progress.update(run.plain, run.plain, run.packed);
    if (block.size() < header.block_size) break;
  }
  bytes.clear();
  const FrameStatus ended = write_frame_trailer(run.plain, checksum.digest(), bytes);
  if (ended != FrameStatus::ok) return damaged(run, ended);
  if (!write_all(out, bytes, run)) return run;
  run.packed += bytes.size();
  run.checksum = checksum.digest();
  return run;
}

FrameRun read_frame(std::FILE* in, std::FILE* out, Progress& progress) {
  return read_frame_pieces(in, out, false, &progress);
}

FrameRun list_frame(std::FILE* in) {
  return read_frame_pieces(in, nullptr, true, nullptr);
}

}  // namespace alzw
