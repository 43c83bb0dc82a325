#include <cstring>
#include <new>

#include "alzw/alzw.h"
#include "codec/coder_start.h"
#include "codec/encoder_impl.h"
#include "codec/stream_end.h"
#include "stream/code_space.h"

namespace alzw {

Status Encoder::Impl::code_sequential(InBuffer& in, OutBuffer& out) {
  // The loop is built for each index layout, so that only the one with
  // direct cells tests where a prefix goes, and codes up to 16 bits keep
  // their own slot words.
  if (hash.wide) return code_bytes<DirectCells::none, WideSlots>(in, out);
  return code_bytes<DirectCells::single_bytes, NarrowSlots>(in, out);
}

Status Encoder::Impl::compress(InBuffer& in, OutBuffer& out) {
  if (finished) return Status::not_started;
  // Past its size hint a stream grows the tables; failing that, it stops.
  if (!make_room(in.size - in.pos)) return Status::no_memory;
  for (;;) {
    if (!drain(out)) return Status::needs_output;
    if (batch_ready()) {
      if (!gather(in)) continue;  // out of memory for it: one step at a time from here on
      if (batches.len < batches.shape.batch_bytes()) return Status::needs_input;
      code_batch();
      continue;
    }
    if (batches.state == EncoderBatches::State::gathering) {
      // No batch takes what was gathered (fewer threads now): one step at a time.
      code_batch_rest();
      continue;
    }
    // One step at a time until the input is taken, or until the table is
    // full and the batches take over.
    const Status status = code_sequential(in, out);
    if (status != Status::needs_input || in.pos == in.size) return status;
  }
}

template <DirectCells kCells, typename Slots>
Status Encoder::Impl::code_bytes(InBuffer& in, OutBuffer& out) {
  if (finished) return Status::not_started;
  if (!drain_stage(out)) return Status::needs_output;
  const auto* const src = static_cast<const std::uint8_t*>(in.src);
  const std::uint8_t* p = src + in.pos;
  const std::uint8_t* end = src + in.size;
  if (!started) {
    if (p == end) return Status::needs_input;
    counts.plain_bits += 8;
    current = *p++;
    started = true;
    check_progress();
  }

  auto* const out_base = static_cast<std::uint8_t*>(out.dst);
  std::uint8_t* const out_end = out_base + out.size;
  std::uint8_t* o = out_base + out.pos;
  const std::uint32_t last = table.last_code;
  const int max_width = table.max_width;
  const bool counting = table.adaptive;
  std::uint32_t* const counts_of = table.use_count.data();
  std::uint32_t* const counted = table.counted.data();
  const auto spare = static_cast<std::uint32_t>(table.slot_count);
  std::int32_t code = current;
  const bool batches_when_full = !counting && batches.may_start();

  EncoderRun run;
  run.load(*this);
  // The use counts of the codes written, raised in groups: one at a time,
  // each count's read (a miss in an array as large as the table) held up the
  // next lookups. Only a working check's prune reads the counts, so they
  // are complete before each check and at the return.
  constexpr std::size_t kPendingCodes = 128;
  std::uint32_t pending[kPendingCodes];
  std::size_t pending_count = 0;
  const auto count_pending = [&] {
    for (std::size_t i = 0; i < pending_count; ++i) {
      StringTable::count_any_use(counts_of, counted, run.table, pending[i], spare);
    }
    pending_count = 0;
  };
  // Every byte taken adds 8 plain bits; they are added from the distance
  // walked, when a check or the return needs them, not on every byte.
  const std::uint8_t* uncounted = p;
  for (;;) {
    std::uint16_t* const cells = hash.direct.data();
    std::uint32_t* const slots = hash.slots.data();
    std::uint32_t* const latest = hash.latest.data();
    std::uint8_t* const bytes = table.entry_byte.data();
    std::int32_t* const prefixes = table.entry_prefix.data();
    const std::uint32_t mask = hash.mask;
    const std::uint32_t direct_limit = hash.direct_limit;
    const int shift = 32 - hash.bits;
    bool checked = false;
    while (p != end) {
      const std::uint8_t byte = *p++;
      const auto prefix = static_cast<std::uint32_t>(code);
      const std::uint32_t hint = latest[prefix];
      if (LatestChild::holds(hint, byte)) {
        code = static_cast<std::int32_t>(hint & 0xFFFFFFu);
        continue;
      }
      // The direct cell or the hash slot where the pair is, or goes.
      std::uint32_t slot;
      const bool direct = kCells == DirectCells::single_bytes && prefix < direct_limit;
      if (direct) {
        slot = prefix << 8 | byte;
        const std::uint16_t cell = cells[slot];
        if (cell != 0) {
          code = cell;
          latest[prefix] = LatestChild::of(byte, cell);
          continue;
        }
      } else {
        slot = EncoderHash::home_slot(prefix, byte, shift);
        std::uint32_t word;
        // The byte check is almost always true, so the next lookup goes
        // ahead on the code before it is confirmed.
        while ((word = slots[slot]) != 0 && !Slots::holds(word, prefix, byte, bytes, prefixes)) {
          slot = (slot + 1) & mask;
        }
        if (word != 0) {
          code = static_cast<std::int32_t>(word & Slots::kCodeMask);
          latest[prefix] = LatestChild::of(byte, static_cast<std::uint32_t>(code));
          continue;
        }
      }

      // The string code + byte is new: it becomes an entry (if there is room)
      // before this step's code goes out, and the code is written in the
      // width that the new entry needs.
      TableState& t = run.table;
      if (t.next_free <= last) {
        t.next_free = skip_all_ones(t.next_free);
        if (direct) {
          cells[slot] = static_cast<std::uint16_t>(t.next_free);
        } else {
          slots[slot] = Slots::word(prefix, byte, t.next_free);
        }
        latest[prefix] = LatestChild::of(byte, t.next_free);
        prefixes[t.next_free] = code;
        bytes[t.next_free] = byte;
        t.next_free += 1;
        t.width = fitted_width(t.next_free - 1, max_width, t.width);
        // Without prunes the table never changes again once full: the
        // batches take the rest of the input.
        if (batches_when_full && t.next_free > last) end = p;
      }
      if (t.next_free > last) t.table_full = true;
      if (counting) {
        pending[pending_count++] = prefix;
        if (pending_count == kPendingCodes) count_pending();
      }

      run.counts.packed_bits += static_cast<std::uint64_t>(t.width);
      run.writer.append(prefix, t.width);
      if (out_end - o >= 4) {
        o += run.writer.store4(o);
      } else {
        // Too little room for the four-byte store: what does not fit waits
        // in the stage, and no more input is taken until it is out.
        std::uint8_t four[4];
        const std::size_t whole = run.writer.store4(four);
        std::size_t i = 0;
        for (; i < whole && o != out_end; ++i) *o++ = four[i];
        for (; i < whole; ++i) stage[stage_end++] = four[i];
        if (stage_end != 0) end = p;
      }

      code = byte;
      if (run.clock.idle()) {
        run.clock.checks_seen += 1;
        pruned_after_code = false;
        continue;
      }
      run.counts.plain_bits += 8 * static_cast<std::uint64_t>(p - uncounted);
      uncounted = p;
      count_pending();
      run.store(*this);
      pruned_after_code = check_progress();
      run.load(*this);
      checked = true;  // a prune may have rebuilt the table: reload its arrays
      if (counting && batches.may_start() && batch_ready()) end = p;
      break;
    }
    if (!checked) break;
  }
  run.counts.plain_bits += 8 * static_cast<std::uint64_t>(p - uncounted);
  count_pending();
  run.store(*this);
  current = code;
  in.pos = static_cast<std::size_t>(p - src);
  out.pos = static_cast<std::size_t>(o - out_base);
  return stage_end != 0 ? Status::needs_output : Status::needs_input;
}

Status Encoder::Impl::finish(OutBuffer& out) {
  for (;;) {
    if (!drain(out)) return Status::needs_output;
    if (finished) return Status::ok;
    if (batches.state != EncoderBatches::State::gathering) break;
    if (batch_ready()) {
      code_batch();
    } else {
      code_batch_rest();
    }
  }
  if (!started) {
    // The first read already meets the end; the end-of-input value -1 goes
    // out as the final code (its low 9 bits are all ones).
    counts.plain_bits += 8;
    current = -1;
    started = true;
    check_progress();
  }
  counts.plain_bits += 8;  // the read that meets the end counts too
  write_stream_end(
      table, current, pruned_after_code,
      [this](std::uint32_t code, int width, bool counted) { write_code(code, width, counted); },
      [this] { return check_progress(); });
  finished = true;
  return drain_stage(out) ? Status::ok : Status::needs_output;
}

Encoder::Encoder() noexcept = default;
Encoder::~Encoder() = default;
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;

Status Encoder::start(const Settings& settings) {
  return start_with_reach(settings, UINT64_MAX);
}

Status Encoder::start(const Settings& settings, std::uint64_t plain_size) {
  return start_with_reach(settings, encoder_reach(256, plain_size));
}

Status Encoder::start_with_reach(const Settings& settings, std::uint64_t reach) {
  const Status status = start_coder(impl_, settings, observer_, reach);
  if (impl_ != nullptr) impl_->set_threads(threads_, chunk_bytes_);
  return status;
}

void Encoder::set_observer(CheckObserver observer) {
  observer_ = observer;
  if (impl_ != nullptr) impl_->observer = observer;
}

void Encoder::set_threads(unsigned threads, std::size_t chunk_bytes) {
  threads_ = threads;
  chunk_bytes_ = chunk_bytes;
  if (impl_ != nullptr) impl_->set_threads(threads, chunk_bytes);
}

Status Encoder::compress(InBuffer& in, OutBuffer& out) {
  return impl_ == nullptr ? Status::not_started : impl_->compress(in, out);
}

Status Encoder::finish(OutBuffer& out) {
  return impl_ == nullptr ? Status::not_started : impl_->finish(out);
}

std::uint64_t Encoder::plain_bits() const {
  return impl_ == nullptr ? 0 : impl_->counts.plain_bits;
}

std::uint64_t Encoder::packed_bits() const {
  return impl_ == nullptr ? 0 : impl_->counts.packed_bits;
}

std::uint64_t Encoder::prune_attempts() const {
  return impl_ == nullptr ? 0 : impl_->table.prune_attempts;
}

}  // namespace alzw
