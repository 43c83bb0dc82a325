#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_kind.h"
#include "frame/block_window.h"
#include "frame/coder_shelf.h"
#include "frame/coding_tally.h"
#include "parallel/thread_pool.h"
#include "parallel/timeline.h"

namespace alzw {

namespace {

// Blocks up to this size are restored on the reading thread: handing one to
// a worker (a wake-up and a wait) costs about as much as restoring it.
constexpr std::uint32_t kRestoredHere = 8u << 10;

using DecoderShelf = frame::CoderShelf<Decoder>;

// Twice the workers' slots: a block can take several times as long as the
// next ones, and while the reading thread waits for it the others keep
// restoring the blocks after it instead of waiting for a free slot.
std::size_t restore_slots(unsigned workers) {
  return workers == 0 ? 1 : 2 * std::size_t{workers};
}

struct RestoreContext {
  DecoderShelf* decoders = nullptr;
  // No workers: each block is restored as its payload arrives, and its job
  // has nothing left to do.
  bool streamed = false;
  frame::CodingTally* tally = nullptr;
  const std::atomic<bool>* cancelled = nullptr;  // set: every restore stops at its next piece
};

// A block restored whole: its plain bytes and its frame bytes.
void count_block(frame::CodingTally& tally, const BlockInfo& block) {
  const std::size_t header = frame::kBlockHeaderSize +
                             (block.own_settings ? frame::kSettingsSize : 0) +
                             (block.plain_check ? frame::kCheckBlockSize : 0);
  tally.add_block(block.plain_size, header + block.packed_size);
}

// Restores a coded block a piece of its payload at a time, each counted in
// the tally once restored: any split gives the same bytes and status.
Status restore_counted(Decoder& decoder, const BlockInfo& block,
                       std::span<const std::uint8_t> payload, frame::BlockBytes& plain,
                       frame::CodingTally& tally, const std::atomic<bool>& cancelled) {
  frame::BlockRestore restore;
  restore.begin(&decoder, block, plain);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kProgressPiece, payload.size() - at);
    const std::size_t before = restore.filled;
    restore.take(payload.subspan(at, n), at + n == payload.size());
    tally.add_piece(n, restore.filled - before);
    at += n;
    if (cancelled.load(std::memory_order_relaxed)) return Status::not_started;
  } while (at < payload.size());
  return restore.status();
}

// The decoder back on the shelf after restoring `block`: its tables hold
// what that block's reach needs, or more kept from an earlier block of the
// same width.
void shelve(DecoderShelf& decoders, DecoderShelf::Lent lent, const BlockInfo& block) {
  const std::size_t bytes = decoder_memory(block.settings, block.packed_size);
  const int width = block.settings.max_width;
  lent.bytes = lent.width == width ? std::max(lent.bytes, bytes) : bytes;
  lent.width = width;
  decoders.put(std::move(lent));
}

void restore_work(const void* context, BlockWindow::Slot& slot) {
  const auto& c = *static_cast<const RestoreContext*>(context);
  if (c.streamed) return;
  ALZW_SPAN("job", "done", reinterpret_cast<std::uintptr_t>(&slot));
  const BlockInfo& block = slot.info;
  const frame::BlockKindRules& rules = *frame::rules_for(block.kind);
  if (rules.stores_plain) {
    // A stored payload is the plain bytes themselves: handed over, not copied.
    const bool whole = slot.payload.size() == block.plain_size &&
                       frame::plain_check_holds(block, slot.payload.view());
    if (whole) std::swap(slot.restored, slot.payload);
    slot.status = whole ? Status::ok : Status::bad_block;
    if (whole) {
      c.tally->add_piece(block.plain_size, block.plain_size);
      count_block(*c.tally, block);
    }
    return;
  }
  DecoderShelf& decoders = *c.decoders;
  const int width = block.settings.max_width;
  auto lent = decoders.take(width);
  if (lent.coder == nullptr) {
    slot.status = Status::no_memory;
    return;
  }
  // Tables of another width go before the new ones are allocated, so that
  // a decoder never holds both.
  if (lent.width != width) *lent.coder = Decoder();
  slot.status = restore_counted(*lent.coder, block, slot.payload.view(), slot.restored, *c.tally,
                                *c.cancelled);
  // The payload is dead once restored: a slot waiting to be written or for
  // a worker would hold it for nothing (20 MiB of 290 at -T8 on 1 GB).
  slot.payload.release();
  // A decoder that failed is dropped rather than kept in an unknown state.
  if (slot.status != Status::ok) return;
  count_block(*c.tally, block);
  shelve(decoders, std::move(lent), block);
}

// The most a slot holds while it restores `block`, with the buffers it has.
std::uint64_t charge_for(const BlockWindow::Slot& slot, const BlockInfo& block, bool streamed) {
  return frame::rules_for(block.kind)
      ->charge(block, slot.payload.capacity(), slot.restored.capacity(), streamed);
}

}  // namespace

struct FrameDecoder::Impl {
  // First, so that it outlives the jobs: set as the decoder goes (see
  // FrameEncoder::Impl).
  std::atomic<bool> cancelled{false};
  // Idle decoders: one for each slot, and one more for another width.
  explicit Impl(std::size_t slots) : decoders(slots + 1) {}

  FrameDecoderOptions options;
  DecoderShelf decoders;
  RestoreContext context;
  frame::CodingTally tally;             // before the window, which goes first: its jobs add to it
  std::unique_ptr<ThreadPool> pool;     // none with no workers
  std::unique_ptr<BlockWindow> window;  // after the pool and the shelf: it goes first
  // The rooms of the frame's last blocks, once written, freed on the pool
  // while the reading thread writes the blocks after them: freeing 16 MiB
  // takes about 1.4 ms, and a teardown freeing 15 rooms after the last
  // write was a tenth of a -T8 restore. Waited for before the window goes,
  // and before another frame's blocks are counted against the limit.
  std::deque<frame::BlockBytes> discarded;
  std::unique_ptr<TaskGroup> freeing;
  FrameReader reader;
  FrameChecksum running;            // this frame's, over the blocks as they are written
  std::vector<std::uint8_t> piece;  // a header or trailer piece, gathered
  std::vector<std::uint8_t> none;   // what take() restores: nothing, payloads go to the window
  bool filling = false;             // the window's free slot gathers a payload
  // With no workers, the block restored as its payload arrives, and the
  // decoder lent to it.
  frame::BlockRestore streaming;
  DecoderShelf::Lent lent;
  std::size_t gathered = 0;               // of its bytes
  std::size_t skipped = 0;                // of a skipped kind's payload
  BlockWindow::Slot* draining = nullptr;  // the oldest block, taken back, being written
  std::size_t written = 0;
  // Damage the reader met: reported once the blocks before it are written.
  Status found = Status::ok;
  Status failed = Status::ok;  // reported, and again on every call
  bool ended = false;
  bool have_header = false;
  std::uint64_t frames = 0;
  std::uint64_t blocks = 0;
  std::uint64_t stored_blocks = 0;
  std::uint64_t frame_in = 0;
  std::uint64_t plain_out = 0;
  // Where each block lies, for naming a damaged one: the blocks of the
  // frames read before this one, the block header begun last, each slot's
  // block, and the damaged block of `found` and of `failed`.
  std::uint64_t earlier_blocks = 0;
  std::uint64_t block_at = 0;
  std::vector<BlockPlace> places;
  BlockPlace found_at;
  BlockPlace damaged;
  std::uint64_t checksum = 0;
  FrameHeader header;
  // The memory limit's count: what each slot holds, at most while its block
  // is in flight (its decoder's tables included) and exactly once it is
  // back, and their sum; the idle decoders are counted on their shelf.
  std::vector<std::uint64_t> memory;
  std::uint64_t held = 0;
  std::size_t draining_at = 0;
  std::uint64_t needed = 0;  // what a refused block needs alone
  std::uint32_t refused_size = 0;

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { cancelled.store(true, std::memory_order_relaxed); }

  void set_charge(std::size_t at, std::uint64_t charge) {
    held = held - memory[at] + charge;
    memory[at] = charge;
  }

  // A slot back from its block holds exactly its buffers: its decoder is
  // back on the shelf.
  void count_back(std::size_t at) {
    const BlockWindow::Slot& slot = window->slot(at);
    set_charge(at, slot.payload.capacity() + slot.restored.capacity());
  }

  void release(std::size_t at) {
    BlockWindow::Slot& slot = window->slot(at);
    slot.payload.release();
    slot.restored.release();
    set_charge(at, 0);
  }

  // Whether the block read last may be gathered into the free slot now,
  // within the memory limit, counting it before a byte is allocated for it.
  // When not, the caller takes the oldest block back first; with none in
  // flight the block does not fit even alone, and the run ends.
  bool admit() {
    if (options.memory_limit == 0) return true;
    const BlockInfo& block = reader.block();
    const std::size_t at = window->free_at();
    const auto fits = [&] {
      const std::uint64_t charge = charge_for(window->slot(at), block, context.streamed);
      // An idle decoder of the block's width is the one it will take: its
      // tables serve the block's reach, which its charge counts already.
      std::size_t reused = 0;
      std::uint64_t idle = decoders.idle_bytes(block.settings.max_width, reused);
      if (frame::rules_for(block.kind)->uses_decoder) {
        idle -= std::min<std::uint64_t>(reused, decoder_memory(block.settings, block.packed_size));
      }
      if (held - memory[at] + charge + idle > options.memory_limit) return false;
      set_charge(at, charge);
      return true;
    };
    if (fits()) return true;
    // What idle slots and decoders keep for the next blocks goes first.
    for (std::size_t i = 0; i < window->size(); ++i) {
      if (!window->in_flight(i)) release(i);
    }
    decoders.clear();
    if (fits()) return true;
    if (window->empty()) {
      needed = charge_for(window->slot(at), block, context.streamed);
      refused_size = block.plain_size;
      found = Status::memory_limit;
    }
    return false;
  }

  // With no workers: the block whose payload begins is restored as its
  // pieces arrive, with a decoder from the shelf.
  void begin_streaming() {
    const BlockInfo& block = reader.block();
    BlockWindow::Slot& slot = window->free_slot();
    if (frame::rules_for(block.kind)->uses_decoder) {
      lent = decoders.take(block.settings.max_width);
      // As on a worker: tables of another width go before the new ones.
      if (lent.coder != nullptr && lent.width != block.settings.max_width) *lent.coder = Decoder();
    }
    streaming.begin(lent.coder.get(), block, slot.restored);
  }

  // Its payload ended: the slot has the block's status, and the decoder goes
  // back on the shelf unless it failed.
  void end_streaming(BlockWindow::Slot& slot) {
    slot.status = streaming.status();
    if (slot.status == Status::ok) count_block(tally, slot.info);
    if (lent.coder != nullptr && slot.status == Status::ok) {
      shelve(decoders, std::move(lent), slot.info);
    }
    lent = DecoderShelf::Lent{};
  }

  bool write_waiting(OutBuffer& out) {
    if (draining == nullptr) return true;
    const frame::BlockBytes& from = draining->restored;
    const std::size_t n = std::min(from.size() - written, out.size - out.pos);
    if (n != 0) {
      // Summed a piece at a time as it is copied out, while the piece is in
      // the cache: one pass over a block's bytes, not two.
      running.update({from.data() + written, n});
      std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, from.data() + written, n);
      out.pos += n;
      written += n;
      plain_out += n;
    }
    if (written < from.size()) return false;
    ALZW_MARK("written", places[draining_at].number, 0);
    window->pop();
    if (freeing != nullptr && reader.done()) discard(draining->restored);
    if (options.memory_limit != 0) count_back(draining_at);
    draining = nullptr;
    written = 0;
    return true;
  }

  // The frame has no block left for this room: it is freed on the pool.
  void discard(frame::BlockBytes& room) {
    try {
      discarded.push_back(std::move(room));
    } catch (...) {
      room.release();
      return;
    }
    room.release();  // moved from: its sizes are still the room's
    freeing->run([](void* bytes) { static_cast<frame::BlockBytes*>(bytes)->release(); },
                 &discarded.back());
  }

  // The block the reader stands in.
  BlockPlace here() const { return BlockPlace{earlier_blocks + reader.blocks() + 1, block_at}; }

  void fail(Status status, const BlockPlace& at) {
    failed = status;
    if (status == Status::bad_block) damaged = at;
  }

  void take_oldest() {
    draining_at = window->oldest_at();
    ALZW_MARK("wait", places[draining_at].number, 0);
    BlockWindow::Slot& slot = window->oldest();
    ALZW_MARK("got", places[draining_at].number, 0);
    if (slot.status != Status::ok) {
      fail(slot.status, places[draining_at]);
      return;
    }
    ++blocks;
    if (frame::rules_for(slot.info.kind)->stores_plain) ++stored_blocks;
    draining = &slot;
    written = 0;
  }

  // Moves up to `want` bytes of `in` onto the end of `to`, a header or
  // trailer piece.
  bool gather(InBuffer& in, std::size_t want, std::vector<std::uint8_t>& to) {
    const std::size_t n = std::min(want, in.size - in.pos);
    const auto* src = static_cast<const std::uint8_t*>(in.src) + in.pos;
    try {
      to.insert(to.end(), src, src + n);
    } catch (...) {
      failed = Status::no_memory;
      return false;
    }
    in.pos += n;
    frame_in += n;
    return true;
  }

  Status step(InBuffer& in, OutBuffer& out, bool input_ended) {
    for (;;) {
      if (failed != Status::ok) return failed;
      if (!write_waiting(out)) return Status::needs_output;
      if (found != Status::ok) {
        if (window->empty()) {
          fail(found, found_at);
        } else {
          take_oldest();
        }
        continue;
      }
      if (ended) return Status::ok;
      if (reader.done()) {
        if (!window->empty()) {
          take_oldest();
          continue;
        }
        // A small frame has no trailer: its block's plain check was verified.
        if (!reader.small_frame() && running.digest() != reader.stored_checksum()) {
          failed = Status::bad_checksum;
          continue;
        }
        ++frames;
        checksum = reader.small_frame() ? running.digest() : reader.stored_checksum();
        earlier_blocks += reader.blocks();
        reader = FrameReader();
        if (freeing != nullptr) {
          freeing->wait();
          discarded.clear();
        }
        running = FrameChecksum();
        ended = options.single_frame;
        continue;
      }
      const std::size_t wanted = reader.wanted();
      if (reader.part() == FrameReader::Part::payload &&
          frame::rules_for(reader.block().kind)->restores_nothing) {
        // A kind this reader may skip: its payload passes unread, with no slot.
        const std::size_t n = std::min(wanted - skipped, in.size - in.pos);
        in.pos += n;
        frame_in += n;
        skipped += n;
        if (skipped == wanted) {
          skipped = 0;
          reader.skip_payload();
          continue;
        }
        if (!input_ended) return Status::needs_input;
        found = Status::cut_short;
        continue;
      }
      if (reader.part() == FrameReader::Part::payload) {
        if (!filling) {
          if (window->full()) {
            take_oldest();
            continue;
          }
          if (!admit()) {
            if (found == Status::ok) take_oldest();
            continue;
          }
          gathered = 0;
          filling = true;
          places[window->free_at()] = here();
          ALZW_MARK("gather", here().number, 0);
          if (context.streamed) {
            begin_streaming();
            continue;
          }
          // The payload's room at once up to kRoomAtOnce; past that it
          // grows with what arrives.
          if (!window->free_slot().payload.take(std::min(wanted, frame::kRoomAtOnce))) {
            failed = Status::no_memory;
            continue;
          }
          window->free_slot().payload.length = 0;
        }
        BlockWindow::Slot& slot = window->free_slot();
        const std::size_t n = std::min(wanted - gathered, in.size - in.pos);
        const auto* src = static_cast<const std::uint8_t*>(in.src) + in.pos;
        if (context.streamed) {
          // An empty last piece still tells the decoder that the payload ended.
          if (n != 0 || gathered == wanted) {
            const std::size_t before = streaming.filled;
            streaming.take({src, n}, gathered + n == wanted);
            tally.add_piece(n, streaming.filled - before);
          }
        } else {
          frame::BlockBytes& payload = slot.payload;
          if (payload.capacity() < gathered + n &&
              !payload.grow(std::min(wanted, std::max(2 * payload.capacity(), gathered + n)))) {
            failed = Status::no_memory;
            continue;
          }
          if (n != 0) std::memcpy(payload.data() + gathered, src, n);
          payload.length = gathered + n;
        }
        in.pos += n;
        frame_in += n;
        gathered += n;
        if (gathered == wanted) {
          slot.info = reader.block();
          reader.skip_payload();
          filling = false;
          if (context.streamed) end_streaming(slot);
          ALZW_MARK("submit", places[window->free_at()].number,
                    reinterpret_cast<std::uintptr_t>(&slot));
          window->submit(slot.info.plain_size <= kRestoredHere);
          continue;
        }
        if (!input_ended) return Status::needs_input;
        filling = false;
        // A decoder left inside a stream is not kept.
        lent = DecoderShelf::Lent{};
        found = Status::cut_short;
        continue;
      }
      // After a whole frame, the input may end, or another frame follow.
      const bool between = frames != 0 && reader.frame_size() == 0;
      if (between && piece.empty() && in.pos == in.size) {
        if (!input_ended) return Status::needs_input;
        ended = true;
        continue;
      }
      // A small frame's block lies in its header.
      if (piece.empty() &&
          (reader.part() == FrameReader::Part::block_start || reader.frame_size() == 0)) {
        block_at = frame_in;
      }
      if (!gather(in, wanted - piece.size(), piece)) continue;
      // The input stops between blocks (as a flush leaves it): the blocks
      // taken are written before more is asked for.
      if (piece.empty() && !input_ended && !window->empty()) {
        take_oldest();
        continue;
      }
      if (piece.size() < wanted && !input_ended) return Status::needs_input;
      Status status = reader.take(piece, none);  // a short piece: cut_short
      piece.clear();
      if (between && status == Status::not_a_frame) status = Status::trailing_data;
      // The first frame's header, once its last piece is taken.
      if (frames == 0 && status == Status::ok && !have_header &&
          reader.part() != FrameReader::Part::header) {
        header = reader.header();
        have_header = true;
      }
      found = status;
      found_at = here();
    }
  }
};

FrameDecoder::FrameDecoder() noexcept = default;
FrameDecoder::~FrameDecoder() {
  ALZW_MARK("teardown", 0, 0);
  impl_.reset();
  ALZW_MARK("torn_down", 0, 0);
}
FrameDecoder::FrameDecoder(FrameDecoder&&) noexcept = default;
FrameDecoder& FrameDecoder::operator=(FrameDecoder&&) noexcept = default;

Status FrameDecoder::start(const FrameDecoderOptions& options) {
  impl_.reset();
  try {
    const unsigned workers = options.workers < kMostThreads ? options.workers : kMostThreads;
    auto impl = std::make_unique<Impl>(restore_slots(workers));
    impl->options = options;
    if (workers != 0) {
      impl->pool = std::make_unique<ThreadPool>(workers);
      impl->freeing = std::make_unique<TaskGroup>(*impl->pool);
    }
    impl->context = RestoreContext{&impl->decoders, workers == 0, &impl->tally, &impl->cancelled};
    impl->window = std::make_unique<BlockWindow>(impl->pool.get(), restore_work, &impl->context,
                                                 restore_slots(workers));
    if (!impl->window->ready()) return Status::no_memory;
    impl->memory.resize(impl->window->size());
    impl->places.resize(impl->window->size());
    impl_ = std::move(impl);
  } catch (...) {
    return Status::no_memory;
  }
  return Status::ok;
}

void FrameDecoder::cancel() noexcept {
  impl_.reset();
}

Status FrameDecoder::decompress(InBuffer& in, OutBuffer& out, bool input_ended) {
  if (impl_ == nullptr) return Status::not_started;
  ALZW_MARK("call", 0, 0);
  const Status status = impl_->step(in, out, input_ended);
  ALZW_MARK("return", static_cast<std::uint64_t>(status), 0);
  return status;
}

std::uint64_t FrameDecoder::frames() const {
  return impl_ ? impl_->frames : 0;
}
std::uint64_t FrameDecoder::blocks() const {
  return impl_ ? impl_->blocks : 0;
}
std::uint64_t FrameDecoder::stored_blocks() const {
  return impl_ ? impl_->stored_blocks : 0;
}
std::uint64_t FrameDecoder::frame_in() const {
  return impl_ ? impl_->frame_in : 0;
}
std::uint64_t FrameDecoder::plain_out() const {
  return impl_ ? impl_->plain_out : 0;
}
std::uint64_t FrameDecoder::checksum() const {
  return impl_ ? impl_->checksum : 0;
}

std::uint64_t FrameDecoder::memory_needed() const {
  return impl_ ? impl_->needed : 0;
}
std::uint32_t FrameDecoder::refused_block_size() const {
  return impl_ ? impl_->refused_size : 0;
}
FrameProgress FrameDecoder::progress() const {
  return impl_ ? impl_->tally.read() : FrameProgress{};
}

bool FrameDecoder::header_read() const {
  return impl_ && impl_->have_header;
}

BlockPlace FrameDecoder::damaged_block() const {
  return impl_ ? impl_->damaged : BlockPlace{};
}

const FrameHeader& FrameDecoder::header() const {
  static const FrameHeader kNone;
  return impl_ ? impl_->header : kNone;
}

std::uint64_t frame_decoder_memory(const FrameOptions& frame, const FrameDecoderOptions& options) {
  try {
    std::vector<std::uint8_t> header;
    if (write_frame_header(frame.header, header) != Status::ok) return 0;
  } catch (...) {
    return 0;
  }
  // The largest block, coded with the payload one byte short of it or
  // stored, at each width its blocks may have, as the limit charges it.
  const std::uint32_t size = frame.header.block_size;
  const bool streamed = options.workers == 0;
  std::vector<Settings> widths{frame.header.settings};
  if (frame.auto_settings) widths = auto_candidates(frame.header.settings);
  std::uint64_t block = 0;
  for (const Settings& settings : widths) {
    const BlockInfo coded{BlockKind::coded, size, size - 1, false, settings};
    const BlockInfo stored{BlockKind::stored, size, size, false, settings};
    for (const BlockInfo& info : {coded, stored}) {
      block = std::max(block, frame::rules_for(info.kind)->charge(info, 0, 0, streamed));
    }
  }
  const unsigned workers = options.workers < kMostThreads ? options.workers : kMostThreads;
  const std::uint64_t most = restore_slots(workers) * block;
  return options.memory_limit != 0 ? std::min(most, options.memory_limit) : most;
}

}  // namespace alzw
