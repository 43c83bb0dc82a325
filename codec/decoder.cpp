#include <cstring>
#include <new>

#include "alzw/alzw.h"
#include "codec/coder_start.h"
#include "codec/decoder_impl.h"
#include "codec/decoder_steps.h"
#include "stream/code_space.h"

namespace alzw {

void Decoder::Impl::first_code() {
  const int width = table.state.width;
  counts.packed_bits += static_cast<std::uint64_t>(width);
  const std::uint32_t first = reader.take(width);
  if (!reader.within_input()) return end(Status::cut_short);
  if (first == all_ones(width)) {
    // An empty input: the encoder wrote its end-of-input value, whose low
    // bits are all ones, met the end of its input a second time and checked,
    // then wrote the end code (9 bits, as the table never grew). Mirroring
    // that keeps both sides' checks alike.
    counts.plain_bits += 8;
    check_progress();
    counts.packed_bits += static_cast<std::uint64_t>(width);
    reader.take(width);
    return end_code(width);
  }
  if (first > 255) return end(Status::bad_code, first);
  window.base[window.len++] = static_cast<std::uint8_t>(first);
  spots[first].position = window.origin + static_cast<std::uint32_t>(window.len);
  counts.plain_bits += 8;
  check_progress();
  previous = first;
  phase = Phase::codes;
}

namespace {

// What the decoder's loop changes on every code, on locals: the string bytes
// it stores through a pointer could alias any member, so members would be
// reloaded after each of them. Copied in once and out once around each
// working check and each return.
struct DecoderRun {
  BitCounts counts;
  CheckClock clock;
  TableState table;
  BitReader reader;
  std::uint32_t previous;
  bool adding;

  void load(const Decoder::Impl& d) {
    counts = d.counts;
    clock = d.check.clock;
    table = d.table.state;
    reader = d.reader;
    previous = d.previous;
    adding = d.adding;
  }
  void store(Decoder::Impl& d) const {
    d.counts = counts;
    d.check.clock = clock;
    d.table.state = table;
    d.reader = reader;
    d.previous = previous;
    d.adding = adding;
  }
};

// How a code is restored: the length of its string, and whether it is the
// entry the encoder had just made (the previous string plus its own first
// byte).
struct Expansion {
  std::size_t length;
  bool pending;
};

// Classifies `code`; false for a code no encoder writes here.
ALZW_INLINE bool classify(const Entries& e, const DecoderRun& run, std::uint32_t code,
                          Expansion& x) {
  const TableState& t = run.table;
  // Every code below next_free has a string but the all-ones values, whose
  // length stays 0: the length's load tells both.
  if (code < t.next_free) {
    x = {e.spots[code].length, false};
    return x.length != 0;
  }
  if (run.adding && t.next_free <= e.last_code && code == skip_all_ones(t.next_free)) {
    x = {e.spots[run.previous].length + std::size_t{1}, true};
    return true;
  }
  return false;
}

// Completes the entry the encoder made before this code: the previous
// string, then this one's first byte, written just now at `first_at`.
ALZW_INLINE void add_entry(const Entries& e, DecoderRun& run, std::uint8_t first_byte) {
  TableState& t = run.table;
  t.next_free = skip_all_ones(t.next_free);
  e.prefixes[t.next_free] = static_cast<std::int32_t>(run.previous);
  e.bytes[t.next_free] = first_byte;
  e.spots[t.next_free] = {e.spots[run.previous].position, e.spots[run.previous].length + 1};
  t.next_free += 1;
  t.width = fitted_width(std::uint64_t{t.next_free} + 2, e.max_width, t.width);
}

// Starts the loads of the codes to come while this one is restored, from
// `ahead`, the reader's guess at the next two codes at this width (a wrong
// guess costs a wasted load): the spot and count of the code after next, and
// the source of the next one's string, whose spot was started a code ago.
ALZW_INLINE void load_ahead(const Entries& e, const std::uint8_t* base, std::uint32_t origin,
                            BitReader::CodePair ahead, const std::uint32_t* counts) {
  __builtin_prefetch(e.spots + ahead.second);
  if (counts != nullptr) __builtin_prefetch(counts + ahead.second);
  const std::uint32_t at = e.spots[ahead.first].position;
  if (at > origin) __builtin_prefetch(base + (at - origin - 1));
}

}  // namespace

// Takes input up to `end_of_input`, or stops taking it (as if it ended
// there) where the batches take over.
Status Decoder::Impl::codes(const std::uint8_t*& p, const std::uint8_t* end_of_input,
                            bool input_ended, OutBuffer& out) {
  const Entries e{table.entry_prefix.data(), table.entry_byte.data(), spots.data(), table.last_code,
                  table.max_width};
  const bool counting = table.adaptive;
  std::uint32_t* const counts_of = table.use_count.data();
  std::uint32_t* const counted = table.counted.data();
  const auto spare = static_cast<std::uint32_t>(table.slot_count);
  std::uint8_t* base = window.base;
  std::uint8_t* window_end = base + window.capacity;
  const int bits_before = bits_needed;
  std::uint8_t* out_p = base + window.len;
  std::uint32_t origin = window.origin;  // on a local: the byte stores could alias the member
  const std::size_t spot_count = spots.size();
  const bool batches_when_full = !counting && batches.may_start();
  // Tables of up to 14-bit codes stay in the core's own caches: there the
  // loads ahead only add work (8 % more time at 12 bits).
  const bool loads_ahead = e.max_width > 14;
  // No prune and no observer can make a check work from here on: once the
  // table is frozen, codes only restore their strings (the first check,
  // before any code, has settled that).
  const bool no_check_works = !counting && check.clock.next_working_check == INT64_MAX;

  DecoderRun run;
  run.load(*this);
  Status status = Status::ok;
  for (;;) {
    // A full table that no prune and no observer will ever touch: every code
    // only restores its string. The codes this loop does not take (the end
    // code, a bad one, the input's end, a full window) go the whole way below.
    if (no_check_works && run.table.table_full && run.table.next_free > e.last_code) {
      const int width = run.table.width;
      const std::uint32_t end_code = all_ones(width);
      const std::uint32_t next_free = run.table.next_free;
      for (;;) {
        if (run.reader.count < bits_before) {
          run.reader.refill(p, end_of_input, bits_before);
          if (run.reader.count < bits_before) break;
        }
        const std::uint32_t code = run.reader.peek(width);
        if (code == end_code || code >= next_free) break;
        if (loads_ahead) load_ahead(e, base, origin, run.reader.guess_two(width, width), nullptr);
        const std::size_t length = e.spots[code].length;
        if (length == 0) break;
        if (static_cast<std::size_t>(window_end - out_p) < length + 16) break;
        const auto here = origin + static_cast<std::uint32_t>(out_p - base) + 1;
        if (expand(e, base, origin, out_p, code, length) != 0) break;
        run.reader.take(width);
        run.counts.packed_bits += static_cast<std::uint64_t>(width);
        run.counts.plain_bits += 8 * static_cast<std::uint64_t>(length);
        out_p += length;
        e.spots[code].position = here;
        run.previous = code;
        run.clock.checks_seen += 1;
      }
    }
    // The read step: enough bits for the code and the peek.
    if (run.reader.count < bits_before) {
      run.reader.refill(p, end_of_input, bits_before);
      if (run.reader.count < bits_before) {
        if (!input_ended) {
          status = Status::needs_input;
          break;
        }
        run.reader.fill_past_end(bits_before);
      }
    }
    TableState& t = run.table;
    const int width = t.width;
    run.counts.packed_bits += static_cast<std::uint64_t>(width);
    const std::uint32_t code = run.reader.take(width);
    if (loads_ahead) {
      load_ahead(e, base, origin, run.reader.guess_two(0, width), counting ? counts_of : nullptr);
    }
    if (code == all_ones(width)) {
      window.len = static_cast<std::size_t>(out_p - base);
      run.store(*this);
      end_code(width);
      return Status::ok;
    }
    if (run.reader.overread != 0 && !run.reader.within_input()) {
      // Nothing of a code cut short is restored: what comes back of a cut
      // stream is exactly a prefix of the original.
      window.len = static_cast<std::size_t>(out_p - base);
      run.store(*this);
      end(Status::cut_short);
      return Status::ok;
    }

    Expansion x;
    if (!classify(e, run, code, x)) {
      window.len = static_cast<std::size_t>(out_p - base);
      run.store(*this);
      end(Status::bad_code, code);
      return Status::ok;
    }
    // Room for the string and for the overrun of a copy in 16-byte steps.
    // Without it, and with the caller's space full, the code goes back to
    // the reader until there is room.
    if (static_cast<std::size_t>(window_end - out_p) < x.length + 16) {
      window.len = static_cast<std::size_t>(out_p - base);
      window.deliver(static_cast<std::uint8_t*>(out.dst), out.pos, out.size);
      if (window.direct) {
        // The caller's space is full but for the overrun: on in the window.
        window.end_direct(true, e.spots, spot_count);
        base = window.base;
        window_end = base + window.capacity;
      } else if (!window.slide(e.spots, spot_count)) {
        run.reader.put_back(code, width);
        run.counts.packed_bits -= static_cast<std::uint64_t>(width);
        status = Status::needs_output;
        break;
      }
      out_p = base + window.len;
      origin = window.origin;
    }
    if (counting) StringTable::count_any_use(counts_of, counted, t, code, spare);

    // The expand step.
    const auto here = origin + static_cast<std::uint32_t>(out_p - base) + 1;
    const std::uint32_t source = x.pending ? run.previous : code;
    const std::uint32_t broken =
        expand(e, base, origin, out_p, source, x.pending ? x.length - 1 : x.length);
    if (broken != 0) {
      window.len = static_cast<std::size_t>(out_p - base);
      run.store(*this);
      end(Status::bad_code, broken);
      return Status::ok;
    }
    const std::uint8_t first_byte = out_p[0];
    if (x.pending) out_p[x.length - 1] = first_byte;
    out_p += x.length;
    run.counts.plain_bits += 8 * static_cast<std::uint64_t>(x.length);

    // The add-entry step.
    if (run.adding && t.next_free <= e.last_code) {
      add_entry(e, run, first_byte);
      // Without prunes the table never changes again: the batches take the
      // stream from the bits the reader holds.
      if (batches_when_full && t.next_free > e.last_code) {
        end_of_input = p;
        input_ended = false;
      }
    }

    // The encoder tests for a full table in every loop step, but not for its
    // final code, which makes no entry; this side defines an entry for that
    // code all the same, so it must not find the table full there, or it
    // could try a prune the encoder never tries. The code after the final one
    // is the end code, and all ones in the width this side would read it with
    // is all ones in any narrower width a prune could have left: so a peek
    // tells.
    if (t.next_free > e.last_code - 1 && !t.table_full) {
      const int next_width = fitted_width(std::uint64_t{t.next_free} + 2, e.max_width, t.width);
      if (run.reader.peek(next_width) != all_ones(next_width)) t.table_full = true;
    }
    e.spots[code].position = here;
    run.previous = code;

    bool pruned = false;
    if (run.clock.idle()) {
      run.clock.checks_seen += 1;
    } else {
      window.len = static_cast<std::size_t>(out_p - base);
      run.store(*this);
      pruned = check_progress();
      run.load(*this);
      // No prune can keep an entry for a batch's worth of codes: the
      // batches take the stream from the bits the reader holds.
      if (counting && !pruned && batches.may_start() && batch_ready()) {
        end_of_input = p;
        input_ended = false;
      }
    }
    if (!run.adding && !pruned) {
      t.width = fitted_width(std::uint64_t{t.next_free} + 2, e.max_width, t.width);
    }
    run.adding = !pruned;
  }
  window.len = static_cast<std::size_t>(out_p - base);
  run.store(*this);
  return status;
}

Status Decoder::Impl::code_steps(InBuffer& in, OutBuffer& out, bool input_ended) {
  const auto* const src = static_cast<const std::uint8_t*>(in.src);
  const std::uint8_t* p = src + in.pos;
  const std::uint8_t* const end_of_input = src + in.size;
  Status status = Status::ok;
  // With room for more than the window, the strings go straight into the
  // caller's space for this call (the batches keep to the window).
  if (phase != Phase::ended && !batches.shape.threaded() &&
      window.may_write_direct(out.size - out.pos)) {
    window.write_direct(static_cast<std::uint8_t*>(out.dst) + out.pos, out.size - out.pos);
  }
  if (phase == Phase::fresh) {
    // The encoder has always read one byte more than it has coded, and the
    // counts must agree at every check.
    counts.plain_bits += 8;
    check_progress();
    phase = Phase::first_code;
  }
  if (phase == Phase::first_code) {
    if (fill(p, end_of_input, input_ended)) {
      first_code();
    } else {
      status = Status::needs_input;
    }
  }
  if (phase == Phase::codes) status = codes(p, end_of_input, input_ended, out);
  if (end_open) place_end_in_reader();
  in.pos = static_cast<std::size_t>(p - src);
  const bool delivered = window.deliver(static_cast<std::uint8_t*>(out.dst), out.pos, out.size);
  // Waiting for input, the strings stay in the caller's space, which keeps
  // them until the next call: handed back as it is, that call goes on there.
  if (window.direct && (phase == Phase::ended || status != Status::needs_input)) {
    window.end_direct(phase != Phase::ended, spots.data(), spots.size());
  }
  if (!delivered) return Status::needs_output;
  return phase == Phase::ended ? ending : status;
}

Status Decoder::Impl::decompress(InBuffer& in, OutBuffer& out, bool input_ended) {
  const std::size_t pos_at_call = in.pos;
  // Past its size hint a stream grows the tables; failing that, it stops.
  if (phase != Phase::ended && !make_room(in.size - in.pos)) return Status::no_memory;
  // The last call's strings went into the caller's space: a room that moved,
  // or batches about to start, take the history back into the window.
  if (window.direct &&
      (batches.shape.threaded() ||
       !window.resumes_direct(static_cast<std::uint8_t*>(out.dst), out.pos, out.size))) {
    window.end_direct(true, spots.data(), spots.size());
  }
  const Status status = run(in, out, input_ended);
  if (phase != Phase::ended || ending != Status::end_of_stream) return status;
  settle_end(in, pos_at_call);
  // The padding's last bytes are still to come: the stream ends with them.
  if (owed != 0 && !input_ended && status == Status::end_of_stream) return Status::needs_input;
  return status;
}

Status Decoder::Impl::run(InBuffer& in, OutBuffer& out, bool input_ended) {
  using State = DecoderBatches::State;
  for (;;) {
    // The window's bytes, then a batch's shares' (leaving `delivering`).
    if (!deliver(out)) return Status::needs_output;
    if (phase == Phase::ended) return ending;
    const State state = batches.state;
    if (state == State::closing) {
      if (batches.rest_begin != batches.rest_end) {
        read_rest(input_ended && in.pos == in.size, out);
      } else {
        batches.state = State::off;
      }
      continue;
    }
    if (state != State::off) {
      if (batch_ready()) {
        gather(in);
        if (batches.state != State::gathering) continue;  // out of memory for it
        const bool all_in = input_ended && in.pos == in.size;
        if (!all_in && batches.len < batches.target()) return Status::needs_input;
        restore_batch(all_in);
        continue;
      }
      if (state == State::gathering) {
        // Gathered when the thread count fell to one: read one code at a time.
        rest_from(static_cast<std::uint64_t>(batches.first_bit));
        batches.state = State::rest;
        continue;
      }
      if (state == State::rest) {
        read_rest(input_ended && in.pos == in.size, out);
        continue;
      }
    }
    // One code at a time from the caller's input, until it is taken or the
    // batches take over.
    const Status status = code_steps(in, out, input_ended);
    // Stopped short of the input's end where the batches take over.
    if (status == Status::needs_input && (in.pos < in.size || input_ended)) continue;
    return status;
  }
}

namespace {

// What a decoder's tables of `n` slots and its window hold.
std::size_t memory_with_slots(const Settings& settings, std::int32_t slots) {
  const auto n = static_cast<std::size_t>(slots);
  const std::size_t table = n * (sizeof(std::int32_t) + sizeof(std::uint8_t)) +
                            (n + 1) * sizeof(std::uint32_t) + n * sizeof(std::uint32_t);
  const std::size_t prune = 2 * n * sizeof(std::uint32_t) + (n + 63) / 64 * sizeof(std::uint64_t);
  return sizeof(Decoder::Impl) + table + n * sizeof(StringSpot) + prune +
         history_bytes(settings.max_width);
}

}  // namespace

std::size_t decoder_memory(const Settings& settings) {
  if (settings.validate_wide() != Status::ok) return 0;
  return memory_with_slots(settings, slot_count_for(settings.max_width));
}

std::size_t decoder_memory(const Settings& settings, std::uint64_t packed_size) {
  if (settings.validate_wide() != Status::ok) return 0;
  return memory_with_slots(settings,
                           slot_count_within(settings.max_width, decoder_reach(256, packed_size)));
}

Decoder::Decoder() noexcept = default;
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

Status Decoder::start(const Settings& settings) {
  return start_with_reach(settings, UINT64_MAX);
}

Status Decoder::start(const Settings& settings, std::uint64_t packed_size) {
  return start_with_reach(settings, decoder_reach(256, packed_size));
}

Status Decoder::start_with_reach(const Settings& settings, std::uint64_t reach) {
  const Status status = start_coder(impl_, settings, observer_, reach);
  if (impl_ != nullptr) impl_->set_threads(threads_, chunk_bytes_);
  return status;
}

void Decoder::set_observer(CheckObserver observer) {
  observer_ = observer;
  if (impl_ != nullptr) impl_->observer = observer;
}

void Decoder::set_threads(unsigned threads, std::size_t chunk_bytes) {
  threads_ = threads;
  chunk_bytes_ = chunk_bytes;
  if (impl_ != nullptr) impl_->set_threads(threads, chunk_bytes);
}

Status Decoder::decompress(InBuffer& in, OutBuffer& out, bool input_ended) {
  return impl_ == nullptr ? Status::not_started : impl_->decompress(in, out, input_ended);
}

std::span<const std::uint8_t> Decoder::trailing() const {
  if (impl_ == nullptr || impl_->phase != Impl::Phase::ended || impl_->past == nullptr) return {};
  return {impl_->past, impl_->past_len};
}

std::size_t Decoder::missing_padding() const {
  if (impl_ == nullptr || impl_->phase != Impl::Phase::ended ||
      impl_->ending != Status::end_of_stream) {
    return 0;
  }
  return impl_->owed;
}

std::uint32_t Decoder::bad_code_value() const {
  return impl_ == nullptr ? 0 : impl_->refused;
}

std::uint64_t Decoder::plain_bits() const {
  return impl_ == nullptr ? 0 : impl_->counts.plain_bits;
}

std::uint64_t Decoder::packed_bits() const {
  return impl_ == nullptr ? 0 : impl_->counts.packed_bits;
}

std::uint64_t Decoder::prune_attempts() const {
  return impl_ == nullptr ? 0 : impl_->table.prune_attempts;
}

}  // namespace alzw
