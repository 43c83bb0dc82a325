#include "app/everyday/frame_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/everyday/block_pipeline.h"
#include "parallel/thread_pool.h"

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

void restore_work(const void*, BlockPipeline::Slot& slot) {
  slot.status = restore_block(slot.info, slot.input, slot.output);
}

// Reads the frames of `in`, one after another, as `alzw -c a b` writes them;
// `out` gets the restored bytes unless listing. Payloads are restored on the
// pipeline's threads and written out in order; each frame's checksum runs
// over them here, as they come back.
FrameRun read_frame_pieces(std::FILE* in, std::FILE* out, bool listing, unsigned threads,
                           Progress* progress, std::vector<BlockInfo>* blocks) {
  FrameRun run;
  ThreadPool pool(listing ? 1 : threads);
  BlockPipeline pipeline(pool, restore_work, nullptr);
  if (!pipeline.ready()) return damaged(run, FrameStatus::no_memory);
  std::vector<std::uint8_t> piece;
  std::vector<std::uint8_t> plain;
  for (;;) {
    FrameReader reader;
    FrameChecksum checksum;
    std::uint64_t restored = 0;
    std::uint64_t frame_read = 0;  // for the progress display
    // Takes the oldest block back: false (with run set) when it was damaged
    // or could not be written.
    const auto drain_one = [&]() {
      BlockPipeline::Slot& slot = pipeline.oldest();
      pipeline.pop();
      if (slot.status != FrameStatus::ok) {
        damaged(run, slot.status);
        return false;
      }
      if (slot.info.kind == BlockKind::stored) ++run.stored_blocks;
      checksum.update(slot.output);
      restored += slot.output.size();
      if (!write_all(out, slot.output, run)) return false;
      if (progress != nullptr) {
        progress->update(run.packed + frame_read, run.plain + restored, run.packed + frame_read);
      }
      return true;
    };
    const auto drain_all = [&]() {
      while (!pipeline.empty()) {
        if (!drain_one()) return false;
      }
      return true;
    };
    while (!reader.done()) {
      const std::size_t n = reader.wanted();
      if (reader.part() == FrameReader::Part::payload) {
        if (blocks != nullptr) blocks->push_back(reader.block());
        if (listing) {
          // Seeking passes over a payload without reading it; a pipe is read through.
          if (fseeko(in, static_cast<off_t>(n), SEEK_CUR) != 0) {
            if (!read_up_to(in, n, piece, run)) return run;
            if (piece.size() < n) return damaged(run, FrameStatus::cut_short);
          }
          if (reader.block().kind == BlockKind::stored) ++run.stored_blocks;
          reader.skip_payload();
          continue;
        }
        if (pipeline.full() && !drain_one()) return run;
        BlockPipeline::Slot& slot = pipeline.free_slot();
        if (!read_up_to(in, n, slot.input, run)) return run;
        if (slot.input.size() < n) {
          // The blocks before the cut are written and checked first, as a
          // reader of one block at a time would.
          if (!drain_all()) return run;
          return damaged(run, FrameStatus::cut_short);
        }
        frame_read += n;
        slot.info = reader.block();
        reader.skip_payload();
        pipeline.submit();
        continue;
      }
      if (!read_up_to(in, n, piece, run)) return run;
      frame_read += piece.size();
      FrameStatus status = reader.take(piece, plain);  // a short piece: cut_short
      // After a whole frame, only another frame may follow.
      if (run.frames != 0 && status == FrameStatus::not_a_frame) {
        status = FrameStatus::trailing_data;
      }
      if (status != FrameStatus::ok) {
        if (!drain_all()) return run;
        return damaged(run, status);
      }
    }
    if (!drain_all()) return run;
    if (!listing && checksum.digest() != reader.stored_checksum()) {
      return damaged(run, FrameStatus::bad_checksum);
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

// What the coding threads share: read only while they run.
struct CodingContext {
  const FrameHeader* header;
  const BlockCoding* coding;
  unsigned candidate_threads;  // threads that share one block's candidates
  ThreadPool* pool;            // the blocks' pool, which runs the candidates too
};

void code_work(const void* context, BlockPipeline::Slot& slot) {
  const auto& c = *static_cast<const CodingContext*>(context);
  slot.output.clear();
  const std::vector<Settings>& candidates = c.coding->candidates;
  if (candidates.empty()) {
    slot.status = write_block(slot.input, c.header->settings, false, slot.output, &slot.info);
    return;
  }
  // The candidates are shared out among c.candidate_threads threads, each
  // keeping its smallest; the smallest of those wins, the earliest candidate
  // on a tie, so the choice is the same on every run and thread count.
  struct Best {
    std::vector<std::uint8_t> bytes;
    BlockInfo info;
    std::size_t index = 0;
    FrameStatus status = FrameStatus::ok;
  };
  const auto try_candidates = [&](std::size_t first, std::size_t step, Best& best) {
    std::vector<std::uint8_t> trial;
    for (std::size_t i = first; i < candidates.size(); i += step) {
      const Settings& settings = candidates[i];
      trial.clear();
      BlockInfo info;
      const bool own = !(settings == c.header->settings);
      best.status = write_block(slot.input, settings, own, trial, &info);
      if (best.status != FrameStatus::ok) return;
      // A stored block needs no settings.
      if (info.kind == BlockKind::stored && own) {
        trial.clear();
        best.status = write_block(slot.input, c.header->settings, false, trial, &info);
        if (best.status != FrameStatus::ok) return;
      }
      if (best.bytes.empty() || trial.size() < best.bytes.size()) {
        best.bytes.swap(trial);
        best.info = info;
        best.index = i;
      }
    }
  };
  const std::size_t ways =
      std::max<std::size_t>(1, std::min<std::size_t>(c.candidate_threads, candidates.size()));
  std::vector<Best> bests;
  try {
    bests.resize(ways);
  } catch (...) {
    slot.status = FrameStatus::no_memory;
    return;
  }
  auto try_way = [&](unsigned w) { try_candidates(w, ways, bests[w]); };
  c.pool->run(static_cast<unsigned>(ways), try_way);
  Best* winner = nullptr;
  for (Best& b : bests) {
    if (b.status != FrameStatus::ok) {
      slot.status = b.status;
      return;
    }
    if (winner == nullptr || b.bytes.size() < winner->bytes.size() ||
        (b.bytes.size() == winner->bytes.size() && b.index < winner->index)) {
      winner = &b;
    }
  }
  slot.status = FrameStatus::ok;
  slot.output.swap(winner->bytes);
  slot.info = winner->info;
}

}  // namespace

FrameRun write_frame(std::FILE* in, std::FILE* out, const FrameHeader& header,
                     const BlockCoding& coding, Progress& progress) {
  FrameRun run;
  run.header = header;
  std::vector<std::uint8_t> bytes;
  const FrameStatus started = write_frame_header(header, bytes);
  if (started != FrameStatus::ok) return damaged(run, started);
  if (!write_all(out, bytes, run)) return run;
  run.packed = bytes.size();
  // A file of fewer blocks than threads leaves threads for each block's
  // candidates; otherwise every thread has blocks of its own.
  unsigned candidate_threads = 1;
  struct stat st {};
  if (!coding.candidates.empty() && coding.threads > 1 && fstat(fileno(in), &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_size > 0) {
    const std::uint64_t blocks =
        (static_cast<std::uint64_t>(st.st_size) + header.block_size - 1) / header.block_size;
    if (blocks < coding.threads) candidate_threads = static_cast<unsigned>(coding.threads / blocks);
  }
  ThreadPool pool(coding.threads);
  const CodingContext context{&header, &coding, candidate_threads, &pool};
  BlockPipeline pipeline(pool, code_work, &context);
  if (!pipeline.ready()) return damaged(run, FrameStatus::no_memory);
  FrameChecksum checksum;
  const auto drain_one = [&]() {
    BlockPipeline::Slot& slot = pipeline.oldest();
    pipeline.pop();
    if (slot.status != FrameStatus::ok) {
      damaged(run, slot.status);
      return false;
    }
    if (!write_all(out, slot.output, run)) return false;
    run.plain += slot.info.plain_size;
    run.packed += slot.output.size();
    ++run.blocks;
    if (slot.info.kind == BlockKind::stored) ++run.stored_blocks;
    progress.update(run.plain, run.plain, run.packed);
    return true;
  };
  for (;;) {
    if (pipeline.full() && !drain_one()) return run;
    BlockPipeline::Slot& slot = pipeline.free_slot();
    if (!read_up_to(in, header.block_size, slot.input, run)) return run;
    const std::size_t size = slot.input.size();
    if (size == 0) break;
    checksum.update(slot.input);
    pipeline.submit();
    if (size < header.block_size) break;
  }
  while (!pipeline.empty()) {
    if (!drain_one()) return run;
  }
  bytes.clear();
  const FrameStatus ended = write_frame_trailer(run.plain, checksum.digest(), bytes);
  if (ended != FrameStatus::ok) return damaged(run, ended);
  if (!write_all(out, bytes, run)) return run;
  run.packed += bytes.size();
  run.checksum = checksum.digest();
  return run;
}

FrameRun read_frame(std::FILE* in, std::FILE* out, unsigned threads, Progress& progress) {
  return read_frame_pieces(in, out, false, threads, &progress, nullptr);
}

FrameRun list_frame(std::FILE* in, std::vector<BlockInfo>* blocks) {
  return read_frame_pieces(in, nullptr, true, 1, nullptr, blocks);
}

}  // namespace alzw
