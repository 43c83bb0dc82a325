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

struct BatchWork {
  Decoder::Impl* decoder;
  int width;
};

void restore_share(void* context, unsigned i) {
  auto& w = *static_cast<BatchWork*>(context);
  Decoder::Impl& d = *w.decoder;
  d.shares[i].restore(d.batch.data(), d.table.entry_prefix.data(), d.table.entry_byte.data(),
                      d.table.last_code, w.width, d.table.state.next_free);
}

// Room for a share's restored bytes: far more than text or data restore to
// from a chunk, but bounded, so that a stream of long runs cannot make the
// batch take memory without end; a share that fills it stops, and the rest
// of the batch is read one code at a time.
std::size_t share_room(std::size_t chunk, int max_width) {
  return std::max<std::size_t>(16 * chunk, std::size_t{1} << 20) + history_room(max_width);
}

}  // namespace

bool Decoder::Impl::batch_ready() const {
  if (!shape.several() || batches_failed || input_done || phase != Phase::codes || !adding) {
    return false;
  }
  const TableState& t = table.state;
  if (!t.table_full || t.next_free <= table.last_code || reader.overread != 0) return false;
  if (!table.adaptive) return true;
  // A batch has fewer codes than bytes: a full one, or more when the batches
  // shrank while it was gathered or a batch left much behind.
  const std::size_t held =
      gathering ? batch_len
                : static_cast<std::size_t>(reader.count + 7) / 8 + rest_end - rest_begin;
  return no_prune_keeps(table, counts, std::max(batch_target(), held));
}

bool Decoder::Impl::prepare_batches() {
  if (!staff(team, shares, shape.threads)) return false;
  // The reader's bits and a batch's rest come first (and move over), and
  // every code read has eight readable bytes past it.
  if (!batch.grow(batch_target() + 32)) return false;
  const std::size_t room = share_room(shape.chunk, table.max_width);
  for (unsigned i = 0; i < shape.threads; ++i) {
    if (!shares[i].allocate(room, spans.size())) return false;
  }
  return true;
}

void Decoder::Impl::gather(InBuffer& in) {
  // Every call: the thread count or the chunk may have grown since the last.
  if (!prepare_batches()) {
    batches_failed = true;
    if (gathering) rest_from(static_cast<std::uint64_t>(batch_bit));
    return;
  }
  if (!gathering) {
    // The bits the reader holds go back as the bytes they came from, the
    // first `batch_bit` bits of which are already read.
    std::uint8_t head[8];
    int skip = 0;
    const std::size_t head_len = reader.unread_bytes(head, skip);
    const std::size_t rest_len = rest_end - rest_begin;
    std::memmove(batch.data() + head_len, batch.data() + rest_begin, rest_len);
    std::memcpy(batch.data(), head, head_len);
    batch_len = head_len + rest_len;
    batch_bit = skip;
    reader = BitReader{};
    rest_begin = rest_end = 0;
    gathering = true;
  }
  const std::size_t target = batch_target();
  if (batch_len >= target) return;
  const std::size_t n = std::min(target - batch_len, in.size - in.pos);
  std::memcpy(batch.data() + batch_len, static_cast<const std::uint8_t*>(in.src) + in.pos, n);
  batch_len += n;
  in.pos += n;
}

void Decoder::Impl::restore_batch(bool last) {
  gathering = false;
  if (last) input_done = true;
  const int width = table.state.width;
  const std::uint64_t bits = 8 * std::uint64_t{batch_len} - static_cast<std::uint64_t>(batch_bit);
  const std::size_t code_count = static_cast<std::size_t>(bits / static_cast<std::uint64_t>(width));
  std::uint64_t rest_bit = static_cast<std::uint64_t>(batch_bit);

  if (code_count != 0) {
    unsigned share_count =
        static_cast<unsigned>(std::min<std::size_t>(shape.shares_for(batch_len), code_count));
    const std::size_t per_share = (code_count + share_count - 1) / share_count;
    share_count = static_cast<unsigned>((code_count + per_share - 1) / per_share);
    for (unsigned i = 0; i < share_count; ++i) {
      RestoreShare& s = shares[i];
      const std::size_t first = i * per_share;
      s.first_bit = rest_bit + first * static_cast<std::uint64_t>(width);
      s.code_count = std::min(per_share, code_count - first);
      s.prepare(spans.data(), spans.size(), table_changes);
    }
    BatchWork work{this, width};
    team->hire(share_count - 1);  // a short stream starts no more threads than it has shares
    team->run(share_count, restore_share, &work);

    // The joining pass, with the checks the one-thread loop makes.
    const bool counting = table.adaptive;
    const bool quiet = !counting && check.clock.next_working_check == INT64_MAX;
    const auto w = static_cast<std::uint64_t>(width);
    std::uint32_t* const counts_of = table.use_count.data();
    std::uint32_t* const counted = table.counted.data();
    const auto spare = static_cast<std::uint32_t>(table.slot_count);
    rest_bit += code_count * w;
    for (unsigned i = 0; i < share_count; ++i) {
      RestoreShare& s = shares[i];
      shares_to_deliver = i + 1;
      if (quiet) {
        counts.packed_bits += s.done * w;
        counts.plain_bits += 8 * std::uint64_t{s.out_len};
        check.clock.checks_seen += static_cast<std::int64_t>(s.done);
        if (s.done != 0) {
          previous = BitReader::code_at(batch.data(), s.first_bit + (s.done - 1) * w, width);
        }
      } else {
        for (std::size_t k = 0; k < s.done; ++k) {
          const std::uint32_t code = BitReader::code_at(batch.data(), s.first_bit + k * w, width);
          counts.packed_bits += w;
          if (counting) StringTable::count_any_use(counts_of, counted, table.state, code, spare);
          counts.plain_bits += 8 * std::uint64_t{spans[code].length};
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
        end_code();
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

// What follows bit `bit` of the batch is read one code at a time, or starts
// the next batch.
void Decoder::Impl::rest_from(std::uint64_t bit) {
  gathering = false;
  const std::uint8_t* p = batch.data();
  reader.start_at_bit(p, batch.data() + batch_len, bit);
  rest_begin = static_cast<std::size_t>(p - batch.data());
  rest_end = batch_len;
  batch_len = 0;
}

bool Decoder::Impl::deliver(OutBuffer& out) {
  auto* const dst = static_cast<std::uint8_t*>(out.dst);
  if (!window.deliver(dst, out.pos, out.size)) return false;
  while (delivering < shares_to_deliver) {
    RestoreShare& s = shares[delivering];
    const std::size_t n = std::min(s.out_len - delivered_bytes, out.size - out.pos);
    if (n != 0) std::memcpy(dst + out.pos, s.out.data() + delivered_bytes, n);
    out.pos += n;
    delivered_bytes += n;
    if (delivered_bytes < s.out_len) return false;
    delivering += 1;
    delivered_bytes = 0;
  }
  delivering = shares_to_deliver = 0;
  return true;
}

}  // namespace alzw
