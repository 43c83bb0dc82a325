// The decoder on several threads. Once the table is full and cannot change,
// every code has the table's width and restores to the same string wherever
// it stands, so a batch of codes is cut at known bit offsets into shares
// that threads restore side by side. The joining pass then runs the checks
// over the codes in order exactly as the one-thread loop does. In adaptive
// mode batches run only where no prune can keep an entry (see
// no_prune_keeps): a check in a batch may clear the counts, but the table
// stays as the shares read it.

#include <algorithm>
#include <cstring>

#include "codec/decoder_impl.h"

namespace alzw {

namespace {

using State = DecoderBatches::State;

struct BatchWork {
  Decoder::Impl* decoder;
  int width;
};

void restore_share(void* context, unsigned i) {
  auto& w = *static_cast<BatchWork*>(context);
  Decoder::Impl& d = *w.decoder;
  d.batches.shares[i].restore(d.batches.bytes.data(), d.table.entry_prefix.data(),
                              d.table.entry_byte.data(), d.table.last_code, w.width,
                              d.table.state.next_free);
}

// Room for a share's restored bytes: far more than text or data restore to
// from a chunk, but bounded, so that a stream of long runs cannot make the
// batch take memory without end; a share that fills it stops, and the rest
// of the batch is read one code at a time.
std::size_t share_room(std::size_t chunk, int max_width) {
  return std::max<std::size_t>(16 * chunk, std::size_t{1} << 20) + history_room(max_width);
}

}  // namespace

bool DecoderBatches::prepare(std::size_t spot_count, int max_width) {
  if (!ensure_pool_and_shares(pool, shares, shape.threads)) return false;
  // The reader's bits and a batch's rest come first (and move over), and
  // every code read has eight readable bytes past it.
  if (!bytes.grow(target() + 32)) return false;
  const std::size_t room = share_room(shape.chunk, max_width);
  for (unsigned i = 0; i < shape.threads; ++i) {
    if (!shares[i].allocate(room, spot_count)) return false;
  }
  return true;
}

bool DecoderBatches::deliver(std::uint8_t* dst, std::size_t& pos, std::size_t size) {
  if (state != State::delivering && state != State::closing) return true;
  while (share_out < shares_out) {
    RestoreShare& s = shares[share_out];
    const std::size_t n = std::min(s.out_len - share_bytes_out, size - pos);
    if (n != 0) std::memcpy(dst + pos, s.out.data() + share_bytes_out, n);
    pos += n;
    share_bytes_out += n;
    if (share_bytes_out < s.out_len) return false;
    share_out += 1;
    share_bytes_out = 0;
  }
  share_out = shares_out = 0;
  if (state == State::delivering) state = rest_begin != rest_end ? State::rest : State::idle;
  return true;
}

bool Decoder::Impl::batch_ready() const {
  if (!batches.may_start() || phase != Phase::codes || !adding) return false;
  const TableState& t = table.state;
  if (!t.table_full || t.next_free <= table.last_code || reader.overread != 0) return false;
  if (!table.adaptive) return true;
  // A batch has fewer codes than bytes: a full one, or more when the batches
  // shrank while it was gathered or a batch left much behind.
  const DecoderBatches& b = batches;
  const std::size_t held =
      b.state == State::gathering
          ? b.len
          : static_cast<std::size_t>(reader.count + 7) / 8 + b.rest_end - b.rest_begin;
  return no_prune_keeps(table, counts, std::max(b.target(), held));
}

void Decoder::Impl::gather(InBuffer& in) {
  DecoderBatches& b = batches;
  // Every call: the thread count or the chunk may have grown since the last.
  if (!b.prepare(spots.size(), table.max_width)) {
    if (b.state == State::gathering) rest_from(static_cast<std::uint64_t>(b.first_bit));
    b.state = b.rest_begin != b.rest_end ? State::closing : State::off;
    return;
  }
  if (b.state != State::gathering) {
    // The bits the reader holds go back as the bytes they came from, the
    // first `first_bit` bits of which are already read; what a batch left
    // follows them.
    std::uint8_t head[8];
    int skip = 0;
    const std::size_t head_len = reader.unread_bytes(head, skip);
    const std::size_t rest_len = b.rest_end - b.rest_begin;
    std::memmove(b.bytes.data() + head_len, b.bytes.data() + b.rest_begin, rest_len);
    std::memcpy(b.bytes.data(), head, head_len);
    b.len = head_len + rest_len;
    b.first_bit = skip;
    reader = BitReader{};
    b.rest_begin = b.rest_end = 0;
    b.state = State::gathering;
  }
  const std::size_t target = b.target();
  if (b.len >= target) return;
  const std::size_t n = std::min(target - b.len, in.size - in.pos);
  std::memcpy(b.bytes.data() + b.len, static_cast<const std::uint8_t*>(in.src) + in.pos, n);
  b.len += n;
  in.pos += n;
}

void Decoder::Impl::restore_batch(bool last) {
  DecoderBatches& b = batches;
  b.state = last ? State::closing : State::delivering;
  const int width = table.state.width;
  const std::uint64_t bits = 8 * std::uint64_t{b.len} - static_cast<std::uint64_t>(b.first_bit);
  const std::size_t code_count = static_cast<std::size_t>(bits / static_cast<std::uint64_t>(width));
  std::uint64_t rest_bit = static_cast<std::uint64_t>(b.first_bit);

  if (code_count != 0) {
    unsigned share_count =
        static_cast<unsigned>(std::min<std::size_t>(b.shape.shares_for(b.len), code_count));
    const std::size_t per_share = (code_count + share_count - 1) / share_count;
    share_count = static_cast<unsigned>((code_count + per_share - 1) / per_share);
    for (unsigned i = 0; i < share_count; ++i) {
      RestoreShare& s = b.shares[i];
      const std::size_t first = i * per_share;
      s.first_bit = rest_bit + first * static_cast<std::uint64_t>(width);
      s.code_count = std::min(per_share, code_count - first);
      s.prepare(spots.data(), spots.size(), table_changes);
    }
    BatchWork work{this, width};
    b.pool->run(share_count, restore_share, &work);

    // The joining pass, with the checks the one-thread loop makes.
    const bool counting = table.adaptive;
    const bool no_check_works = !counting && check.clock.next_working_check == INT64_MAX;
    const std::uint8_t* const packed = b.bytes.data();
    const auto w = static_cast<std::uint64_t>(width);
    std::uint32_t* const counts_of = table.use_count.data();
    std::uint32_t* const counted = table.counted.data();
    const auto spare = static_cast<std::uint32_t>(table.slot_count);
    rest_bit += code_count * w;
    for (unsigned i = 0; i < share_count; ++i) {
      RestoreShare& s = b.shares[i];
      b.shares_out = i + 1;
      if (no_check_works) {
        counts.packed_bits += s.done * w;
        counts.plain_bits += 8 * std::uint64_t{s.out_len};
        check.clock.checks_seen += static_cast<std::int64_t>(s.done);
        if (s.done != 0) {
          previous = BitReader::code_at(packed, s.first_bit + (s.done - 1) * w, width);
        }
      } else {
        for (std::size_t k = 0; k < s.done; ++k) {
          const std::uint32_t code = BitReader::code_at(packed, s.first_bit + k * w, width);
          counts.packed_bits += w;
          if (counting) StringTable::count_any_use(counts_of, counted, table.state, code, spare);
          counts.plain_bits += 8 * std::uint64_t{spots[code].length};
          previous = code;
          if (check.clock.idle()) {
            check.clock.checks_seen += 1;
            continue;
          }
          check_progress();
        }
      }
      if (s.stop == RestoreShare::Stop::end_code) {
        counts.packed_bits += w;
        reader = BitReader{};
        end_code(width);
        const std::uint64_t end_bit = s.first_bit + (s.done + 1) * w;
        place_end(8 * std::uint64_t{b.len} - end_bit, b.bytes.data() + b.len);
        return;
      }
      if (s.stop == RestoreShare::Stop::bad_code) {
        counts.packed_bits += w;
        end(Status::bad_code, s.bad);
        return;
      }
      if (s.stop == RestoreShare::Stop::no_room) {
        rest_bit = s.first_bit + s.done * w;
        break;
      }
    }
  }
  rest_from(rest_bit);
}

// What follows bit `bit` of the gathered bytes is what the batch leaves.
void Decoder::Impl::rest_from(std::uint64_t bit) {
  DecoderBatches& b = batches;
  const std::uint8_t* p = b.bytes.data();
  reader.start_at_bit(p, b.bytes.data() + b.len, bit);
  b.rest_begin = static_cast<std::size_t>(p - b.bytes.data());
  b.rest_end = b.len;
  b.len = 0;
}

// What a batch left, one code at a time, until it is all read or a batch
// can take it.
void Decoder::Impl::read_rest(bool input_ended, OutBuffer& out) {
  DecoderBatches& b = batches;
  const std::uint8_t* p = b.bytes.data() + b.rest_begin;
  codes(p, b.bytes.data() + b.rest_end, input_ended, out);
  b.rest_begin = static_cast<std::size_t>(p - b.bytes.data());
  if (end_open) {
    // The reader's bytes came from just before rest_begin.
    const std::uint64_t held = static_cast<std::uint64_t>(reader.count) - 8 * reader.overread +
                               8 * std::uint64_t{b.rest_end - b.rest_begin};
    place_end(held, b.bytes.data() + b.rest_end);
  }
  if (b.rest_begin == b.rest_end) b.state = b.state == State::closing ? State::off : State::idle;
}

bool Decoder::Impl::deliver(OutBuffer& out) {
  auto* const dst = static_cast<std::uint8_t*>(out.dst);
  return window.deliver(dst, out.pos, out.size) && batches.deliver(dst, out.pos, out.size);
}

}  // namespace alzw
