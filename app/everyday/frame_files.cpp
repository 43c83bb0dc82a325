#include "app/everyday/frame_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace alzw {

namespace {

// False after a read error of `in`, which `run` then keeps.
bool kept_read_error(const FileReader& in, FrameRun& run) {
  if (!in.failed()) return true;
  run.outcome = FrameRun::Outcome::read_failed;
  run.error_number = in.error_number;
  return false;
}

// Reads up to `n` bytes into `buffer` (replacing it), growing it with what
// really arrives, so that a frame claiming a large block costs memory only
// for the bytes it holds. False on a read error (errno kept in run).
bool read_up_to(FileReader& in, std::size_t n, std::vector<std::uint8_t>& buffer, FrameRun& run) {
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
    const std::size_t got = in.read({buffer.data() + at, want});
    buffer.resize(at + got);
    if (got < want) return kept_read_error(in, run);
  }
  return true;
}

}  // namespace

FrameRun& FrameRun::fail(Status status) {
  if (status == Status::no_memory) {
    outcome = Outcome::no_memory;
  } else {
    outcome = Outcome::damaged;
    damage = status;
  }
  return *this;
}

bool FrameRun::read(FileReader& in, InBuffer& from) {
  in.next(from);
  return kept_read_error(in, *this);
}

bool FrameRun::write(FileWriter& out, OutBuffer& room) {
  if (out.write(room)) return true;
  outcome = Outcome::write_failed;
  error_number = out.error_number;
  return false;
}

// The frames of `in`, one after another, as `alzw -c a b` writes them.
FrameRun list_frame(FileReader& in, std::vector<BlockInfo>* blocks) {
  FrameRun run;
  std::vector<std::uint8_t> piece;
  std::vector<std::uint8_t> plain;
  for (;;) {
    FrameReader reader;
    std::uint64_t block_at = 0;  // the offset of the block header begun last
    while (!reader.done()) {
      const std::size_t n = reader.wanted();
      if (reader.part() == FrameReader::Part::block_start) {
        block_at = run.packed + reader.frame_size();
      }
      // A small frame's payload is read and restored: with no trailer after
      // it, that alone finds a cut, and it gives the checksum to list.
      if (reader.part() == FrameReader::Part::payload && !reader.small_frame()) {
        if (blocks != nullptr) blocks->push_back(reader.block());
        // Seeking passes over a payload without reading it; a pipe is read
        // through, a piece at a time.
        if (!in.seek_ahead(n)) {
          for (std::size_t left = n; left != 0; left -= piece.size()) {
            if (!read_up_to(in, std::min(left, kPiece), piece, run)) return run;
            if (piece.empty()) return run.fail(Status::cut_short);
          }
        }
        if (reader.block().kind == BlockKind::stored) ++run.stored_blocks;
        reader.skip_payload();
        continue;
      }
      if (reader.part() == FrameReader::Part::payload) {
        if (blocks != nullptr) blocks->push_back(reader.block());
        if (reader.block().kind == BlockKind::stored) ++run.stored_blocks;
      }
      if (!read_up_to(in, n, piece, run)) return run;
      Status status = reader.take(piece, plain);  // a short piece: cut_short
      // After a whole frame, only another frame may follow.
      if (run.frames != 0 && status == Status::not_a_frame) {
        status = Status::trailing_data;
      }
      if (status == Status::bad_block) {
        run.damaged_block = BlockPlace{run.blocks + reader.blocks() + 1, block_at};
      }
      if (status != Status::ok) return run.fail(status);
    }
    if (run.frames == 0) run.header = reader.header();
    ++run.frames;
    run.plain += reader.plain_size();
    run.packed += reader.frame_size();
    run.blocks += reader.blocks();
    run.checksum = reader.stored_checksum();
    // A seek past the end of a file succeeds; the trailer's read then
    // fails, so a listed frame is whole too.
    if (in.peek() < 0) break;
  }
  kept_read_error(in, run);
  return run;
}

FrameRun write_frame(FileReader& in, FileWriter& out, const FrameOptions& options, bool record_size,
                     Progress& progress) {
  FrameRun run;
  if (!in.allocate(kPiece) || !out.allocate(kPiece)) return run.fail(Status::no_memory);
  // The first piece is read before the header is written: a file that ends
  // inside it has its size known exactly, whatever its status claimed (the
  // kernel's own files show 0 or 4096). A larger file's status is trusted,
  // and the run fails if the file changes size while it is read.
  InBuffer from;
  if (!run.read(in, from)) return run;
  bool ended = in.ended;
  FrameOptions sized = options;
  struct stat st {};
  if (fstat(in.file.fd, &st) == 0 && S_ISREG(st.st_mode) && (ended || st.st_size > 0)) {
    sized.size_hint = ended ? from.size : static_cast<std::uint64_t>(st.st_size);
    if (record_size) sized.header.content_size = sized.size_hint;
    // One block is one job: the calling thread codes it without starting a
    // thread per file (--auto's candidates still share the pool).
    if (sized.size_hint <= sized.header.block_size && !sized.auto_settings) sized.workers = 0;
  }
  run.header = sized.header;
  FrameEncoder encoder;
  const Status started = encoder.start(sized);
  if (started != Status::ok) return run.fail(started);
  const Progress::Watch watch = progress.watch([&encoder] { return encoder.progress(); });
  OutBuffer room = out.space();
  const auto flush = [&]() {
    if (!run.write(out, room)) return false;
    return true;
  };
  for (bool first = true; first || !ended; first = false) {
    if (!first) {
      if (!run.read(in, from)) return run;
      ended = in.ended;
    }
    Status status;
    while ((status = encoder.compress(from, room)) == Status::needs_output) {
      if (!flush()) return run;
    }
    if (status != Status::needs_input) return run.fail(status);
  }
  Status status;
  while ((status = encoder.finish(room)) == Status::needs_output) {
    if (!flush()) return run;
  }
  if (status != Status::ok) return run.fail(status);
  if (!flush()) return run;
  run.plain = encoder.plain_in();
  run.packed = encoder.frame_out();
  run.blocks = encoder.blocks();
  run.stored_blocks = encoder.stored_blocks();
  run.checksum = encoder.checksum();
  return run;
}

FrameRun read_frame(FileReader& in, FileWriter& out, unsigned workers, std::uint64_t memory_limit,
                    Progress& progress) {
  FrameRun run;
  FrameDecoder decoder;
  FrameDecoderOptions options;
  options.workers = workers;
  options.memory_limit = memory_limit;
  if (decoder.start(options) != Status::ok) return run.fail(Status::no_memory);
  const Progress::Watch watch = progress.watch([&decoder] { return decoder.progress(); });
  if (!in.allocate(kPiece) || !out.allocate(kPiece)) return run.fail(Status::no_memory);
  OutBuffer room = out.space();
  InBuffer from{in.piece.data(), 0, 0};
  bool ended = false;
  for (;;) {
    const Status status = decoder.decompress(from, room, ended);
    // The bytes before a damaged block are written first, as a reader of
    // one block at a time would.
    if (room.pos != 0) {
      if (!run.write(out, room)) return run;
    }
    if (status == Status::ok) break;
    if (status == Status::needs_output) continue;
    if (status != Status::needs_input) {
      run.plain = decoder.plain_out();
      run.memory_needed = decoder.memory_needed();
      run.refused_block_size = decoder.refused_block_size();
      run.damaged_block = decoder.damaged_block();
      return run.fail(status);
    }
    if (!run.read(in, from)) return run;
    ended = in.ended;
  }
  run.header = decoder.header();
  run.frames = decoder.frames();
  run.plain = decoder.plain_out();
  run.packed = decoder.frame_in();
  run.blocks = decoder.blocks();
  run.stored_blocks = decoder.stored_blocks();
  run.checksum = decoder.checksum();
  return run;
}

}  // namespace alzw
