#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "codec/interface.h"
#include "frame/block_kind.h"
#include "frame/block_window.h"
#include "frame/coder_shelf.h"
#include "frame/coding_tally.h"
#include "parallel/thread_pool.h"

namespace alzw {

namespace {

// What the coding jobs share: read only while they run.
struct CodingContext {
  const FrameHeader* header = nullptr;
  const std::vector<Settings>* candidates = nullptr;  // empty: the header's settings
  unsigned candidate_threads = 1;                     // threads that share one block's candidates
  ThreadPool* pool = nullptr;  // the blocks' pool, which runs the candidates too
  // The blocks' coders: lookaheads with FrameOptions::lookahead, else encoders.
  frame::CoderShelf<Encoder>* encoders = nullptr;
  frame::CoderShelf<LookaheadEncoder>* lookaheads = nullptr;
  frame::CodingTally* tally = nullptr;  // the only thing the jobs write outside their slots
  const std::atomic<bool>* cancelled = nullptr;  // set: every coding stops at its next piece
};

// The slot's block at the header's settings, by a coder from `shelf`.
template <typename Coder>
void code_at_header_settings(frame::CoderShelf<Coder>& shelf, const Settings& settings,
                             BlockWindow::Slot& slot, PieceHook hook) {
  auto lent = shelf.take(settings.max_width);
  if (lent.coder == nullptr) {
    slot.status = Status::no_memory;
    return;
  }
  slot.status = frame::write_block_with(*lent.coder, slot.input.view(), settings, false,
                                        slot.output, &slot.info, hook);
  lent.width = settings.max_width;
  shelf.put(std::move(lent));
}

// The slot's block at the header's settings, or the smallest of the candidates.
void code_counted(const CodingContext& c, BlockWindow::Slot& slot, PieceHook hook) {
  slot.output.length = 0;
  const std::vector<Settings>& candidates = *c.candidates;
  if (candidates.empty()) {
    if (c.lookaheads != nullptr) {
      code_at_header_settings(*c.lookaheads, c.header->settings, slot, hook);
    } else {
      code_at_header_settings(*c.encoders, c.header->settings, slot, hook);
    }
    return;
  }
  // The candidates are shared out among c.candidate_threads threads, each
  // keeping its smallest; the smallest of those wins, the earliest candidate
  // on a tie, so the choice is the same on every run and thread count.
  struct Best {
    frame::BlockBytes bytes;
    BlockInfo info;
    std::size_t index = 0;
    Status status = Status::ok;
  };
  // `coder` is restarted for each candidate.
  const auto try_candidates = [&](auto& coder, std::size_t first, std::size_t step, Best& best) {
    frame::BlockBytes trial;
    for (std::size_t i = first; i < candidates.size(); i += step) {
      const Settings& settings = candidates[i];
      BlockInfo info;
      const bool own = !(settings == c.header->settings);
      best.status =
          frame::write_block_with(coder, slot.input.view(), settings, own, trial, &info, hook);
      if (best.status != Status::ok) return;
      // A block stored with settings of its own is 18 bytes larger than the
      // first candidate's (the header's settings), which codes it or stores
      // it without them: it never wins.
      if (frame::rules_for(info.kind)->stores_plain && own) continue;
      if (best.bytes.size() == 0 || trial.size() < best.bytes.size()) {
        std::swap(best.bytes, trial);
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
    slot.status = Status::no_memory;
    return;
  }
  auto try_way = [&](unsigned w) {
    if (c.lookaheads != nullptr) {
      LookaheadEncoder lookahead;
      try_candidates(lookahead, w, ways, bests[w]);
    } else {
      Encoder encoder;
      try_candidates(encoder, w, ways, bests[w]);
    }
  };
  if (c.pool == nullptr) {
    try_way(0);
  } else {
    c.pool->run(static_cast<unsigned>(ways), try_way);
  }
  Best* winner = nullptr;
  for (Best& b : bests) {
    if (b.status != Status::ok) {
      slot.status = b.status;
      return;
    }
    // A way whose every candidate was stored with its own settings has none
    // (the first way always has the header's).
    if (b.bytes.size() == 0) continue;
    if (winner == nullptr || b.bytes.size() < winner->bytes.size() ||
        (b.bytes.size() == winner->bytes.size() && b.index < winner->index)) {
      winner = &b;
    }
  }
  slot.status = Status::ok;
  std::swap(slot.output, winner->bytes);
  slot.info = winner->info;
}

// Codes the slot's block, its bytes counted in the tally as they are coded:
// with --auto, each candidate's coding counts its share of them.
void code_block(const void* context, BlockWindow::Slot& slot) {
  const auto& c = *static_cast<const CodingContext*>(context);
  frame::BlockCount count(*c.tally, slot.input.size(), c.candidates->size());
  PieceHook hook = count.hook();
  hook.stop = c.cancelled;
  code_counted(c, slot, hook);
  count.end();
  if (slot.status == Status::ok) c.tally->add_block(slot.info.plain_size, slot.output.size());
}

}  // namespace

struct FrameEncoder::Impl {
  // First, so that it outlives the jobs: set as the encoder goes, and the
  // jobs in flight stop at their next piece rather than code blocks no one
  // will write.
  std::atomic<bool> cancelled{false};
  FrameHeader header;
  std::vector<Settings> candidates;
  CodingContext context;
  frame::CodingTally tally;  // before the window, which goes first: its jobs add to it
  frame::CoderShelf<Encoder> encoders;
  frame::CoderShelf<LookaheadEncoder> lookaheads;
  std::unique_ptr<ThreadPool> pool;     // none with no workers
  std::unique_ptr<BlockWindow> window;  // after the pool and the shelf: it goes first
  FrameChecksum checksum;
  // Bytes waiting for room in the caller's output: the header or trailer in
  // `bytes`, or the oldest block's output, taken back but not yet freed.
  std::vector<std::uint8_t> bytes;
  BlockWindow::Slot* draining = nullptr;
  std::size_t written = 0;  // of `bytes` or of draining->output
  bool filling = false;     // the window's free slot holds input not yet submitted
  bool trailer_queued = false;
  bool finished = false;
  // The header waits here until the input is known to be more than a small
  // frame holds (FRAME.md section 8): a first whole block, or more bytes.
  std::vector<std::uint8_t> held_header;
  bool small = false;  // the input ended inside its first block: a small frame
  Status failed = Status::ok;
  std::uint64_t plain_in = 0;
  std::uint64_t frame_out = 0;
  std::uint64_t blocks = 0;
  std::uint64_t stored_blocks = 0;
  std::uint64_t digest = 0;
  std::uint64_t size_hint = 0;  // the plain bytes expected, 0 when unknown
  // A coded block needs its plain bytes no more, only its packed ones until
  // they are written: the window has more slots than plain rooms, which pass
  // from coded blocks to the next ones, so that threads go on past a slow
  // oldest block. The packed rooms' pages (the most each slot's has held,
  // or a whole block for one not yet coded) are held within a budget, so
  // that the whole never exceeds the window of slots_for(workers) slots of
  // a block and its packed bytes each.
  std::size_t input_rooms = 1;
  std::uint64_t output_budget = 0;
  std::vector<std::uint64_t> output_held;  // a slot's packed room's pages, at most

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { cancelled.store(true, std::memory_order_relaxed); }

  // Writes what waits; false when `out` filled up first.
  bool write_waiting(OutBuffer& out) {
    const std::span<const std::uint8_t> from =
        draining != nullptr ? draining->output.view() : std::span<const std::uint8_t>(bytes);
    const std::size_t n = std::min(from.size() - written, out.size - out.pos);
    if (n != 0) {
      std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, from.data() + written, n);
      out.pos += n;
      written += n;
      frame_out += n;
    }
    if (written < from.size()) return false;
    if (draining != nullptr) {
      window->pop();
      draining = nullptr;
    } else {
      bytes.clear();
    }
    written = 0;
    return true;
  }

  // The room a block's plain bytes get once `need` do not fit: the whole
  // block at once, or what the input is expected to hold of it (its pages
  // are touched only as they fill); past a wrong expectation, twice as much.
  std::size_t input_room(const frame::BlockBytes& input, std::size_t need) const {
    std::uint64_t room = header.block_size;
    const std::uint64_t block_start = plain_in - input.size();
    if (size_hint > block_start && size_hint - block_start < room) room = size_hint - block_start;
    if (room < need) {
      room = std::min<std::uint64_t>(header.block_size,
                                     std::max<std::uint64_t>(need, 2 * input.capacity()));
    }
    return static_cast<std::size_t>(room);
  }

  // Waits for the oldest block and makes it the bytes to write next.
  void take_oldest() {
    BlockWindow::Slot& slot = window->oldest();
    if (slot.status != Status::ok) {
      failed = slot.status;
      return;
    }
    draining = &slot;
    written = 0;
    ++blocks;
    if (frame::rules_for(slot.info.kind)->stores_plain) ++stored_blocks;
  }

  // The packed rooms' pages the slots would hold with a block more in the
  // free slot, counting one not yet coded as a whole block.
  bool over_budget() {
    const std::uint64_t whole = frame::block_room_for(header.block_size);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < window->size(); ++i) {
      const bool coding = window->coding(i);
      if (!coding) {
        output_held[i] = std::max<std::uint64_t>(output_held[i], window->slot(i).output.size());
      }
      const bool whole_block = coding || i == window->free_at();
      sum += whole_block ? std::max(output_held[i], whole) : output_held[i];
    }
    return sum > output_budget;
  }

  // Gives the free slot a room for its plain bytes: its own, a new one while
  // fewer than input_rooms exist, or that of a coded block or an idle slot.
  // False when every room is with a block still coding: the caller waits for
  // whichever ends first.
  bool claim_input() {
    const std::size_t at = window->free_at();
    BlockWindow::Slot& slot = window->slot(at);
    if (slot.input.capacity() != 0) return true;
    std::size_t rooms = 0;
    for (std::size_t i = 0; i < window->size(); ++i) {
      if (window->slot(i).input.capacity() != 0) ++rooms;
    }
    if (rooms < input_rooms) return true;
    for (std::size_t i = 0; i < window->size(); ++i) {
      BlockWindow::Slot& other = window->slot(i);
      if (i == at || other.input.capacity() == 0) continue;
      if (window->coding(i)) continue;
      std::swap(slot.input, other.input);
      return true;
    }
    return false;
  }

  void submit() {
    // bytes is empty here: what waited was written before any input was taken.
    if (!small && !held_header.empty()) std::swap(bytes, held_header);
    checksum.update(window->free_slot().input.view());
    filling = false;
    window->submit();
  }

  // The small frame of the one block coded, or of no block.
  void write_small() {
    Status status;
    if (window->empty()) {
      status = frame::write_small_frame(header.settings, nullptr, {}, bytes);
    } else {
      BlockWindow::Slot& slot = window->oldest();
      if (slot.status != Status::ok) {
        failed = slot.status;
        return;
      }
      status = frame::write_small_frame(header.settings, &slot.info, slot.output.view(), bytes);
      ++blocks;
      if (frame::rules_for(slot.info.kind)->stores_plain) ++stored_blocks;
      window->pop();
    }
    if (status != Status::ok) failed = status;
    digest = checksum.digest();
    trailer_queued = true;
  }

  // What a call asks once the input given is taken: more input, every
  // block so far written out, or the frame's end.
  enum class Ending { input, flush, frame };

  Status step(InBuffer* in, OutBuffer& out, Ending ending) {
    if (finished || window == nullptr) return Status::not_started;
    for (;;) {
      if (failed != Status::ok) return failed;
      if (!write_waiting(out)) return Status::needs_output;
      if (in != nullptr && in->pos < in->size) {
        if (window->full()) {
          take_oldest();
          continue;
        }
        if (!filling && window->size() > 1) {
          // A coded oldest block is written at once: its rooms then serve
          // the next blocks.
          if (!window->empty() && window->coded(window->oldest_at())) {
            take_oldest();
            continue;
          }
          if (!window->empty() && over_budget()) {
            take_oldest();
            continue;
          }
          const std::uint64_t seen = window->jobs_done();
          if (!claim_input()) {
            window->wait_past(seen);
            continue;
          }
        }
        BlockWindow::Slot& slot = window->free_slot();
        if (!filling) {
          slot.input.length = 0;
          filling = true;
        }
        const std::size_t had = slot.input.size();
        const std::size_t n = std::min<std::size_t>(in->size - in->pos, header.block_size - had);
        if (header.content_size && n > *header.content_size - plain_in) {
          failed = Status::size_mismatch;
          continue;
        }
        if (had + n > slot.input.capacity() && !slot.input.grow(input_room(slot.input, had + n))) {
          failed = Status::no_memory;
          continue;
        }
        std::memcpy(slot.input.data() + had, static_cast<const std::uint8_t*>(in->src) + in->pos,
                    n);
        slot.input.length = had + n;
        in->pos += n;
        plain_in += n;
        if (slot.input.size() == header.block_size) submit();
        continue;
      }
      if (ending == Ending::input) return Status::needs_input;
      if (ending == Ending::frame && header.content_size && plain_in != *header.content_size) {
        failed = Status::size_mismatch;
        continue;
      }
      // An input that ends before its first block is whole is a small frame;
      // a flush goes on with the frame, so its block is a whole frame's first.
      if (ending == Ending::frame && !held_header.empty() && plain_in <= frame::kSmallMaxPlain) {
        small = true;
      }
      if (filling) {
        if (window->full()) {
          take_oldest();
        } else {
          submit();
        }
        continue;
      }
      if (small && !trailer_queued) {
        write_small();
        continue;
      }
      if (!window->empty()) {
        take_oldest();
        continue;
      }
      if (ending == Ending::flush) {
        // A flushed frame goes on, so it is never a small one: its header goes out now.
        if (held_header.empty()) return Status::ok;
        std::swap(bytes, held_header);
        continue;
      }
      if (!trailer_queued) {
        digest = checksum.digest();
        const Status ended = write_frame_trailer(plain_in, digest, bytes);
        if (ended != Status::ok) failed = ended;
        trailer_queued = true;
        continue;
      }
      finished = true;
      return Status::ok;
    }
  }
};

FrameEncoder::FrameEncoder() noexcept = default;
FrameEncoder::~FrameEncoder() = default;
FrameEncoder::FrameEncoder(FrameEncoder&&) noexcept = default;
FrameEncoder& FrameEncoder::operator=(FrameEncoder&&) noexcept = default;

Status FrameEncoder::start(const FrameOptions& options) {
  impl_.reset();
  try {
    auto impl = std::make_unique<Impl>();
    impl->header = options.header;
    const Status started = write_frame_header(options.header, impl->held_header);
    if (started != Status::ok) return started;
    if (options.auto_settings) impl->candidates = auto_candidates(options.header.settings);
    const unsigned workers = options.workers < kMostThreads ? options.workers : kMostThreads;
    if (workers != 0) impl->pool = std::make_unique<ThreadPool>(workers);
    // Fewer blocks than workers leave workers for each block's candidates;
    // otherwise every worker has blocks of its own.
    unsigned candidate_threads = 1;
    const std::uint64_t hint =
        options.size_hint != 0 ? options.size_hint : options.header.content_size.value_or(0);
    if (options.auto_settings && workers > 1 && hint > 0) {
      const std::uint64_t blocks =
          (hint + options.header.block_size - 1) / options.header.block_size;
      if (blocks < workers) candidate_threads = static_cast<unsigned>(workers / blocks);
    }
    impl->size_hint = hint;
    impl->context = CodingContext{&impl->header,
                                  &impl->candidates,
                                  candidate_threads,
                                  impl->pool.get(),
                                  options.lookahead ? nullptr : &impl->encoders,
                                  options.lookahead ? &impl->lookaheads : nullptr,
                                  &impl->tally,
                                  &impl->cancelled};
    // Twice the threads' slots, within the memory of slots_for(workers)
    // slots of a block and its packed room each: workers + 1 plain rooms
    // (one block ready for the next free thread) and the packed rooms in
    // what is left.
    const std::uint64_t room = frame::block_room_for(options.header.block_size);
    const std::size_t plain_slots = BlockWindow::slots_for(workers);
    impl->input_rooms = workers + 1;
    impl->output_budget = (2 * plain_slots - impl->input_rooms) * room;
    impl->window = std::make_unique<BlockWindow>(impl->pool.get(), code_block, &impl->context,
                                                 workers == 0 ? 1 : 2 * std::size_t{workers});
    if (!impl->window->ready()) return Status::no_memory;
    impl->output_held.resize(impl->window->size());
    impl_ = std::move(impl);
  } catch (...) {
    return Status::no_memory;
  }
  return Status::ok;
}

Status FrameEncoder::compress(InBuffer& in, OutBuffer& out) {
  if (impl_ == nullptr) return Status::not_started;
  return impl_->step(&in, out, Impl::Ending::input);
}

Status FrameEncoder::finish(OutBuffer& out) {
  if (impl_ == nullptr) return Status::not_started;
  return impl_->step(nullptr, out, Impl::Ending::frame);
}

Status FrameEncoder::flush(OutBuffer& out) {
  if (impl_ == nullptr) return Status::not_started;
  return impl_->step(nullptr, out, Impl::Ending::flush);
}

void FrameEncoder::cancel() noexcept {
  impl_.reset();
}

std::uint64_t FrameEncoder::plain_in() const {
  return impl_ ? impl_->plain_in : 0;
}
std::uint64_t FrameEncoder::frame_out() const {
  return impl_ ? impl_->frame_out : 0;
}
std::uint64_t FrameEncoder::blocks() const {
  return impl_ ? impl_->blocks : 0;
}
std::uint64_t FrameEncoder::stored_blocks() const {
  return impl_ ? impl_->stored_blocks : 0;
}
std::uint64_t FrameEncoder::checksum() const {
  return impl_ ? impl_->digest : 0;
}
FrameProgress FrameEncoder::progress() const {
  return impl_ ? impl_->tally.read() : FrameProgress{};
}

Status compress_frame(std::span<const std::uint8_t> input, const FrameHeader& header,
                      std::vector<std::uint8_t>& out) {
  FrameOptions options;
  options.header = header;
  return compress_frame(input, options, out);
}

Status compress_frame(std::span<const std::uint8_t> input, const FrameOptions& options,
                      std::vector<std::uint8_t>& out) {
  out.clear();
  const auto& pledged = options.header.content_size;
  if (pledged && *pledged != input.size()) return Status::size_mismatch;
  FrameOptions sized = options;
  if (sized.size_hint == 0) sized.size_hint = input.size();
  FrameEncoder encoder;
  Status status = encoder.start(sized);
  if (status != Status::ok) return status;
  InBuffer in{input.data(), input.size(), 0};
  try {
    // Room for the header, the blocks as they are and the trailer: the
    // frame is never larger, so one call each way suffices.
    const std::size_t blocks = input.size() / options.header.block_size + 1;
    out.resize(input.size() + kFrameHeaderWithSize + kFrameTrailerSize + blocks * 64);
  } catch (...) {
    return Status::no_memory;
  }
  OutBuffer room{out.data(), out.size(), 0};
  status = encoder.compress(in, room);
  if (status == Status::needs_input) status = encoder.finish(room);
  out.resize(room.pos);
  return status;
}

std::uint64_t frame_encoder_memory(const FrameOptions& options) {
  try {
    std::vector<std::uint8_t> header;
    if (write_frame_header(options.header, header) != Status::ok) return 0;
  } catch (...) {
    return 0;
  }
  const unsigned workers = options.workers < kMostThreads ? options.workers : kMostThreads;
  const std::uint64_t room = frame::block_room_for(options.header.block_size);
  const std::uint64_t jobs = std::uint64_t{workers} + 1;
  std::uint64_t tables =
      encoder_table_bytes(options.header.settings, options.header.block_size, options.lookahead);
  std::uint64_t blocks = 2 * BlockWindow::slots_for(workers) * room;
  if (options.auto_settings) {
    for (const Settings& candidate : auto_candidates(options.header.settings)) {
      tables = std::max(
          tables, encoder_table_bytes(candidate, options.header.block_size, options.lookahead));
    }
    blocks += 2 * jobs * room;
  }
  return blocks + jobs * tables;
}

}  // namespace alzw
