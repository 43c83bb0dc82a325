// The encoder on several threads. Once the table is full and cannot change,
// the codes of a stretch of input depend only on where its strings start.
// Each thread parses a share of a batch from the share's first byte, as if
// a string started there; the joining pass then follows the true parse from
// the share before into each share until it starts a string where the
// share's own parse did, and takes the share's codes from there on. The
// packing pass runs the checks on the joined codes exactly as the one-thread
// loop does. In adaptive mode batches run only where no prune can keep an
// entry (see no_prune_keeps): a check in a batch may clear the counts, but
// the table stays as the shares parsed it.

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/encoder_impl.h"

namespace alzw {

namespace {

using State = EncoderBatches::State;

// The true parse coming into a share from the share before, until it starts
// a string where the share's own parse started one.
struct LeadSink {
  enum class Met { none, share, past_share, past_window };

  std::uint16_t* codes;
  std::size_t count;
  const std::uint32_t* starts;
  std::size_t start_count;
  std::size_t cursor;
  std::size_t share_end;
  std::size_t meet_below;
  Met met = Met::none;

  ALZW_PARSE_INLINE bool emit(std::uint32_t code, std::size_t next) {
    codes[count++] = static_cast<std::uint16_t>(code);
    if (next >= share_end) {
      met = Met::past_share;
      return true;
    }
    while (cursor < start_count && starts[cursor] < next) ++cursor;
    if (cursor < start_count && starts[cursor] == next) {
      met = Met::share;
      return true;
    }
    if (next >= meet_below) {
      met = Met::past_window;
      return true;
    }
    return false;
  }
};

// The true parse over the rest of a share that it never met.
struct RestSink {
  std::uint16_t* codes;
  std::size_t count;
  std::size_t share_end;

  ALZW_PARSE_INLINE bool emit(std::uint32_t code, std::size_t next) {
    codes[count++] = static_cast<std::uint16_t>(code);
    return next >= share_end;
  }
};

struct Segment {
  const std::uint16_t* codes;
  std::size_t count;
  unsigned owner;  // the share whose buffers hold them
};

struct BatchWork {
  EncoderBatches* batches;
  FrozenIndex index;
};

void parse_share(void* context, unsigned i) {
  auto& w = *static_cast<BatchWork*>(context);
  EncoderBatches& b = *w.batches;
  ParseShare& share = b.shares[i];
  share.parse(w.index, b.bytes.data(), b.len);
}

// Packing a share's joined codes on its thread into a part of its own, for
// splice(): they start at % 8 bits into the part's first byte (the bits before
// them are the share before's, or the encoder's pending ones for the first
// share, which are in its part).
struct PackJob {
  const Segment* first;
  std::size_t segment_count;
  BitWriter start;
  std::uint64_t at;    // where the share's part goes, in bits from the batch's first byte
  std::uint64_t bits;  // the bits packed, the start's included
};

struct PackWork {
  EncoderBatches* batches;
  PackJob* jobs;
  int width;
};

void pack_share(void* context, unsigned i) {
  auto& w = *static_cast<PackWork*>(context);
  PackJob& job = w.jobs[i];
  std::uint8_t* o = w.batches->shares[i].packed.data();
  BitWriter writer = job.start;
  std::uint64_t bits = static_cast<std::uint64_t>(writer.count);
  for (std::size_t g = 0; g < job.segment_count; ++g) {
    const std::uint16_t* c = job.first[g].codes;
    const std::size_t n = job.first[g].count;
    for (std::size_t k = 0; k < n; ++k) {
      writer.append(c[k], w.width);
      o += writer.store4(o);
    }
    bits += n * static_cast<std::uint64_t>(w.width);
  }
  writer.store_last(o);
  job.bits = bits;
}

std::size_t join_shares(EncoderBatches& b, const FrozenIndex& x, unsigned share_count,
                        Segment* segments, ParseEnd& at) {
  std::size_t n = 0;
  const std::uint8_t* const buf = b.bytes.data();
  const std::size_t batch_len = b.len;
  ParseShare& first = b.shares[0];
  segments[n++] = {first.codes.data(), first.code_count, 0};
  at = first.stop;
  for (unsigned i = 1; i < share_count && at.tail < 0; ++i) {
    ParseShare& s = b.shares[i];
    const std::size_t from = at.exit;
    if (from >= s.end) continue;  // the string before ran over the whole share
    const std::uint32_t* const starts = s.starts.data();
    const std::size_t k =
        static_cast<std::size_t>(std::lower_bound(starts, starts + s.start_count, from) - starts);
    if (k < s.start_count && starts[k] == from) {
      segments[n++] = {s.codes.data() + k, s.code_count - k, i};
      at = s.stop;
      continue;
    }
    LeadSink lead{
        s.lead.data(), 0, starts, s.start_count, k, s.end, s.begin + ParseShare::kMeetWithin};
    const ParseEnd led = parse_frozen(x, buf, from, batch_len, -1, lead);
    if (lead.met == LeadSink::Met::share) {
      segments[n++] = {s.lead.data(), lead.count, i};
      segments[n++] = {s.codes.data() + lead.cursor, s.code_count - lead.cursor, i};
      at = s.stop;
    } else if (lead.met == LeadSink::Met::past_window) {
      // No meeting within the window (a long run of one byte): the share's
      // own parse is of no use, and the true one goes on in its place.
      std::memcpy(s.codes.data(), s.lead.data(), lead.count * sizeof(std::uint16_t));
      RestSink rest{s.codes.data(), lead.count, s.end};
      at = parse_frozen(x, buf, led.exit, batch_len, -1, rest);
      segments[n++] = {s.codes.data(), rest.count, i};
    } else {
      segments[n++] = {s.lead.data(), lead.count, i};
      at = led;
    }
  }
  return n;
}

}  // namespace

bool Encoder::Impl::batch_ready() const {
  if (!batches.may_start() || !started || !table.state.table_full) return false;
  // A batch codes at most a code a byte, and holds more than a full one when
  // the batches shrank while it was gathered.
  return table.adaptive
             ? no_prune_keeps(table, counts, std::max(batches.shape.batch_bytes(), batches.len))
             : true;
}

bool EncoderBatches::prepare(std::uint32_t last_code) {
  const std::size_t full = shape.batch_bytes();
  if (!ensure_pool_and_shares(pool, shares, shape.threads)) return false;
  // What is gathered already moves over.
  if (!bytes.grow(full + 8)) return false;
  // Up to two bytes a plain byte: a 16-bit code for each. Grown, so that
  // what is gathered can still be coded one step at a time into it when
  // the next allocation fails.
  if (!packed.grow(2 * full + 64)) return false;
  if (lengths.size() == 0) {
    if (!lengths.allocate(std::size_t{last_code} + 2)) return false;
    for (std::size_t c = 0; c < 256; ++c) lengths[c] = 1;
    lengths_of = ~std::uint64_t{0};
  }
  return true;
}

bool Encoder::Impl::gather(InBuffer& in) {
  EncoderBatches& b = batches;
  const std::size_t target = b.shape.batch_bytes();
  if ((b.bytes.size() < target + 8 || b.shares.size() < b.shape.threads) &&
      !b.prepare(table.last_code)) {
    b.state = State::off;
    if (b.len != 0) code_batch_rest();
    return false;
  }
  if (b.len < target) {
    const std::size_t n = std::min(target - b.len, in.size - in.pos);
    std::memcpy(b.bytes.data() + b.len, static_cast<const std::uint8_t*>(in.src) + in.pos, n);
    b.len += n;
    in.pos += n;
  }
  if (b.len != 0) b.state = State::gathering;
  return true;
}

void Encoder::Impl::code_batch_rest() {
  EncoderBatches& b = batches;
  InBuffer in{b.bytes.data(), b.len, 0};
  OutBuffer out{b.packed.data(), b.packed.size(), b.packed_end};
  code_sequential(in, out);
  b.packed_end = out.pos;
  std::memmove(b.bytes.data(), b.bytes.data() + in.pos, b.len - in.pos);
  b.len -= in.pos;
  // Stopped short where a batch can take the rest.
  if (b.state != State::off) b.state = b.len != 0 ? State::gathering : State::idle;
}

void Encoder::Impl::code_batch() {
  EncoderBatches& b = batches;
  BatchWork work{&b, FrozenIndex::of(hash, table)};
  const std::size_t batch_len = b.len;

  // Equal shares of at least a chunk.
  const unsigned share_count = b.shape.shares_for(batch_len);
  const std::size_t share_bytes = (batch_len + share_count - 1) / share_count;
  for (unsigned i = 0; i < share_count; ++i) {
    ParseShare& s = b.shares[i];
    s.begin = std::min(batch_len, i * share_bytes);
    s.end = std::min(batch_len, s.begin + share_bytes);
    s.node = i == 0 ? current : -1;
    if (!s.allocate(share_bytes)) {
      b.state = State::off;
      code_batch_rest();
      return;
    }
  }
  b.pool->run(share_count, parse_share, &work);

  Segment segments[2 * 256 + 2];
  ParseEnd at{0, -1};
  const std::size_t segment_count = join_shares(b, work.index, share_count, segments, at);
  // The packing pass, with the checks the one-thread loop makes.
  std::uint8_t* const to = b.packed.data() + b.packed_end;
  const int width = table.state.width;
  const bool counting = table.adaptive;
  if (!counting && check.clock.next_working_check == INT64_MAX) {
    // No check can work again: each share packs its joined codes on its
    // thread, and the parts are spliced end to end.
    PackJob jobs[256];
    std::uint64_t code_count = 0;
    std::uint64_t bit = static_cast<std::uint64_t>(writer.count);
    std::size_t g = 0;
    for (unsigned i = 0; i < share_count; ++i) {
      PackJob& job = jobs[i];
      job.first = segments + g;
      job.segment_count = 0;
      std::uint64_t n = 0;
      while (g < segment_count && segments[g].owner == i) {
        n += segments[g].count;
        ++job.segment_count;
        ++g;
      }
      job.at = i == 0 ? 0 : bit;
      job.start = i == 0 ? writer : BitWriter::joining_at(bit);
      bit += n * static_cast<std::uint64_t>(width);
      code_count += n;
    }
    PackWork pack{&b, jobs, width};
    b.pool->run(share_count, pack_share, &pack);
    for (unsigned i = 0; i < share_count; ++i) {
      const PackJob& job = jobs[i];
      if (i != 0 && job.segment_count == 0) continue;
      splice(to, job.at, b.shares[i].packed.data(), job.bits);
    }
    b.packed_end += static_cast<std::size_t>(bit / 8);
    writer = BitWriter::after(to, bit);
    counts.packed_bits += code_count * static_cast<std::uint64_t>(width);
    check.clock.checks_seen += static_cast<std::int64_t>(code_count);
    if (code_count != 0) pruned_after_code = false;
    counts.plain_bits += 8 * std::uint64_t{batch_len};
    current = at.tail;
    b.len = 0;
    b.state = State::idle;
    return;
  }

  std::uint16_t* const lengths = b.lengths.data();
  if (b.lengths_of != table_changes) {
    for (std::uint32_t c = 256; c < table.state.next_free; ++c) {
      const std::int32_t prefix = table.entry_prefix[c];
      if (prefix >= 0) lengths[c] = static_cast<std::uint16_t>(lengths[prefix] + 1);
    }
    b.lengths_of = table_changes;
  }
  const std::uint64_t plain_before = counts.plain_bits;
  // Where the string after the latest code starts, from the batch's start;
  // the string in hand began before it.
  std::int64_t next = -static_cast<std::int64_t>(lengths[current]);
  std::uint8_t* o = to;
  BitWriter w = writer;
  std::uint32_t* const counts_of = table.use_count.data();
  std::uint32_t* const counted = table.counted.data();
  const auto spare = static_cast<std::uint32_t>(table.slot_count);
  for (std::size_t g = 0; g < segment_count; ++g) {
    const std::uint16_t* c = segments[g].codes;
    for (std::size_t k = 0; k < segments[g].count; ++k) {
      const std::uint32_t code = c[k];
      if (counting) StringTable::count_any_use(counts_of, counted, table.state, code, spare);
      counts.packed_bits += static_cast<std::uint64_t>(width);
      w.append(code, width);
      o += w.store4(o);
      next += lengths[code];
      if (check.clock.idle()) {
        check.clock.checks_seen += 1;
        continue;
      }
      counts.plain_bits = plain_before + 8 * static_cast<std::uint64_t>(next + 1);
      check_progress();
    }
    if (segments[g].count != 0) pruned_after_code = false;
  }
  counts.plain_bits = plain_before + 8 * std::uint64_t{batch_len};
  current = at.tail;
  b.len = 0;
  b.state = State::idle;
  writer = w;
  b.packed_end = static_cast<std::size_t>(o - b.packed.data());
}

}  // namespace alzw
