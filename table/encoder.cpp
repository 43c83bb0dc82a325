#include <cstring>
#include <new>

#include "alzw/alzw.h"
#include "stream/bit_writer.h"
#include "table/code_space.h"
#include "table/coder_start.h"
#include "table/encoder_hash.h"
#include "table/progress_check.h"
#include "table/prune.h"
#include "table/string_table.h"

namespace alzw {

struct Encoder::Impl {
  StringTable table;
  EncoderHash hash;
  PruneSpace prune;
  ProgressCheck check;
  CheckObserver observer;
  BitCounts counts;
  BitWriter writer;

  // Whole bytes that found no room in the caller's buffer, taken first by
  // the next call. At most the final codes' seven bytes.
  std::uint8_t stage[16] = {};
  std::size_t stage_begin = 0;
  std::size_t stage_end = 0;

  std::int32_t current = 0;        // the code of the string read so far
  bool started = false;            // the first byte has been read
  bool finished = false;           // the final codes are written (perhaps still staged)
  bool pruned_after_code = false;  // the check after the latest code kept entries

  Status start(const Settings& settings, CheckObserver o) {
    observer = o;
    // Direct cells for the first step of every string, the hash beyond, and
    // the hash alone with prunes (see EncoderHash). Cells for the whole
    // 12-bit table were faster on text but 1.2 x slower on long repetitive
    // strings (their 2 MiB reads miss where the 64 KiB hash hits).
    if (!table.setup(settings) ||
        !hash.setup(settings.max_width,
                    settings.adaptive ? DirectCells::none : DirectCells::single_bytes) ||
        !prune.setup(static_cast<std::size_t>(table.slot_count))) {
      return Status::no_memory;
    }
    return Status::ok;
  }

  bool check_progress() {
    return check.call(counts, table, PruneTarget{&prune, &hash, nullptr}, observer);
  }

  // Moves staged bytes into `out`; true when none are left.
  bool drain_stage(OutBuffer& out) {
    std::size_t n = stage_end - stage_begin;
    if (n > out.size - out.pos) n = out.size - out.pos;
    if (n != 0) std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, stage + stage_begin, n);
    out.pos += n;
    stage_begin += n;
    if (stage_begin != stage_end) return false;
    stage_begin = stage_end = 0;
    return true;
  }

  // The whole bytes the writer holds go to the stage.
  void stage_whole_bytes() {
    while (writer.count >= 8) {
      writer.count -= 8;
      stage[stage_end++] = static_cast<std::uint8_t>(writer.bits >> writer.count);
    }
  }

  void write_code(std::uint32_t code, int width, bool counted) {
    if (counted) counts.packed_bits += static_cast<std::uint64_t>(width);
    writer.append(code, width);
    stage_whole_bytes();
  }

  Status compress(InBuffer& in, OutBuffer& out);
  template <DirectCells kCells>
  Status code_bytes(InBuffer& in, OutBuffer& out);
  Status finish(OutBuffer& out);
};

// What the encoder's loop changes on every byte or code, on locals: byte
// stores through a pointer could alias any member, so members would be
// reloaded after each of them. Copied in once and out once around each
// working check.
struct EncoderRun {
  BitCounts counts;
  CheckClock clock;
  TableState table;
  BitWriter writer;

  void load(const Encoder::Impl& e) {
    counts = e.counts;
    clock = e.check.clock;
    table = e.table.state;
    writer = e.writer;
  }
  void store(Encoder::Impl& e) const {
    e.counts = counts;
    e.check.clock = clock;
    e.table.state = table;
    e.writer = writer;
  }
};

Status Encoder::Impl::compress(InBuffer& in, OutBuffer& out) {
  // The loop is built for each index layout, so that it tests only the
  // prefixes that can go either way.
  if (hash.direct_limit > table.last_code) return code_bytes<DirectCells::whole_table>(in, out);
  if (hash.direct_limit == 0) return code_bytes<DirectCells::none>(in, out);
  return code_bytes<DirectCells::single_bytes>(in, out);
}

template <DirectCells kCells>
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

  EncoderRun run;
  run.load(*this);
  // Every byte taken adds 8 plain bits; they are added from the distance
  // walked, when a check or the return needs them, not on every byte.
  const std::uint8_t* uncounted = p;
  for (;;) {
    std::uint16_t* const cells = hash.direct.data();
    std::uint32_t* const slots = hash.slots.data();
    std::uint8_t* const bytes = table.entry_byte.data();
    std::int32_t* const prefixes = table.entry_prefix.data();
    const std::uint32_t mask = hash.mask;
    const std::uint32_t direct_limit = hash.direct_limit;
    const int shift = 32 - hash.bits;
    bool checked = false;
    while (p != end) {
      const std::uint8_t byte = *p++;
      const auto prefix = static_cast<std::uint32_t>(code);
      // The direct cell or the hash slot where the pair is, or goes.
      std::uint32_t slot;
      const bool direct = kCells == DirectCells::whole_table ||
                          (kCells == DirectCells::single_bytes && prefix < direct_limit);
      if (direct) {
        slot = prefix << 8 | byte;
        const std::uint16_t cell = cells[slot];
        if (cell != 0) {
          code = cell;
          continue;
        }
      } else {
        slot = EncoderHash::home_slot(prefix, byte, shift);
        std::uint32_t word;
        // The byte check is almost always true, so the next lookup goes
        // ahead on the code before it is confirmed.
        while ((word = slots[slot]) != 0 &&
               ((word >> 16) != prefix || bytes[word & 0xFFFFu] != byte)) {
          slot = (slot + 1) & mask;
        }
        if (word != 0) {
          code = static_cast<std::int32_t>(word & 0xFFFFu);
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
          slots[slot] = prefix << 16 | t.next_free;
        }
        prefixes[t.next_free] = code;
        bytes[t.next_free] = byte;
        t.next_free += 1;
        t.width = fitted_width(t.next_free - 1, max_width, t.width);
      }
      if (t.next_free > last) t.table_full = true;
      if (counting) StringTable::count_any_use(counts_of, counted, t, prefix, spare);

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
      run.store(*this);
      pruned_after_code = check_progress();
      run.load(*this);
      checked = true;  // a prune may have rebuilt the table: reload its arrays
      break;
    }
    if (!checked) break;
  }
  run.counts.plain_bits += 8 * static_cast<std::uint64_t>(p - uncounted);
  run.store(*this);
  current = code;
  in.pos = static_cast<std::size_t>(p - src);
  out.pos = static_cast<std::size_t>(o - out_base);
  return stage_end != 0 ? Status::needs_output : Status::needs_input;
}

Status Encoder::Impl::finish(OutBuffer& out) {
  if (!drain_stage(out)) return Status::needs_output;
  if (finished) return Status::ok;
  if (!started) {
    // The first read already meets the end; the end-of-input value -1 goes
    // out as the final code (its low 9 bits are all ones).
    counts.plain_bits += 8;
    current = -1;
    started = true;
    check_progress();
  }
  counts.plain_bits += 8;  // the read that meets the end counts too

  // The decoder reads the last two codes as if an entry had been assigned
  // before each of them; give them the widths it will expect.
  if (!pruned_after_code) table.fit_width(std::uint64_t{table.state.next_free} + 1);
  if (current > 255) table.count_use(static_cast<std::uint32_t>(current));
  write_code(static_cast<std::uint32_t>(current), table.state.width, true);
  if (!check_progress()) table.fit_width(std::uint64_t{table.state.next_free} + 2);
  const int width = table.state.width;
  write_code(all_ones(width), width, true);
  write_code(0, width + 1, false);  // padding, uncounted
  check_progress();
  finished = true;
  return drain_stage(out) ? Status::ok : Status::needs_output;
}

Encoder::Encoder() noexcept = default;
Encoder::~Encoder() = default;
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;

Status Encoder::start(const Settings& settings) {
  return start_coder(impl_, settings, observer_);
}

void Encoder::set_observer(CheckObserver observer) {
  observer_ = observer;
  if (impl_ != nullptr) impl_->observer = observer;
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
