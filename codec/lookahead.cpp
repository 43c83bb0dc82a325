#include "codec/lookahead.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "codec/encoder_hash.h"
#include "codec/progress_check.h"
#include "codec/prune.h"
#include "codec/stream_end.h"
#include "codec/string_table.h"
#include "stream/bit_writer.h"
#include "stream/code_space.h"

namespace alzw {

namespace {

// While the table grows, a shorter string costs an entry: the decoder still
// adds one after it, the written string plus the next byte, which is the
// next prefix of the longest match and so a second code for a string the
// table has. The lookahead takes a shorter string then only when its next
// match reaches this many bytes farther than the longest match's does;
// once the table is full no entry is lost, and any gain counts. Measured
// over Silesia at 16-22 bits: 8-12 packs smallest, 2 packs larger than
// always taking the longest match.
constexpr std::size_t kGrowingMargin = 10;

// Only the prefixes this close to the longest match are tried: the farther
// ones gained under 0.01 % over Silesia, and each costs a walk as long as
// the match.
constexpr std::size_t kCandidates = 32;

// A prefix that would have to match at least 12 bytes to win is tried only
// where the table has made a string of the first 12, 24, 48, ... bytes there
// (the longest of these lengths it must match), as a hash of the string's
// bytes records. Every longer table string was made after its prefixes of
// these lengths, so nothing that could win is skipped, and the choice is
// the one without the filter: only walks that must fail go.
constexpr std::size_t kSeenShortest = 12;
constexpr std::size_t kSeenLongest = kSeenShortest << 5;

// The filter's length for a match of at least `must` bytes: 0 for none.
std::size_t seen_length(std::size_t must) {
  if (must < kSeenShortest) return 0;
  std::size_t length = kSeenShortest;
  while (length * 2 <= must && length < kSeenLongest) length *= 2;
  return length;
}

// The hash of the `length` bytes at `p`, a filter length.
std::uint64_t seen_hash(const std::uint8_t* p, std::size_t length) {
  std::uint64_t h = length * 0x9E3779B97F4A7C15ull;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    h = (h ^ word) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
  }
  std::uint32_t tail = 0;
  std::memcpy(&tail, p + i, length - i);
  h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
  return h ^ h >> 31;
}

}  // namespace

struct LookaheadEncoder::Coder {
  StringTable table;
  EncoderHash hash;
  PruneSpace prune;
  ProgressCheck check;
  BitCounts counts;
  BitWriter writer;
  OutBuffer* out = nullptr;
  bool out_full = false;  // a code found no room: the coding stops
  // The codes of the longest match's prefixes, that of length n at n % kPath:
  // only the last kCandidates + 1 are ever needed, and a match can be as
  // long as the table.
  static constexpr std::size_t kPath = 64;
  static_assert(kPath > kCandidates);
  std::uint32_t path[kPath] = {};
  std::uint32_t code_of(std::size_t length) const { return path[length % kPath]; }
  // A bit for each string of a filter length made (by seen_hash), four
  // bits an entry of the table at most: few false hits.
  ZeroedArray<std::uint64_t> seen;
  int seen_shift = 64;
  bool seen_any = false;

  void note_seen(const std::uint8_t* p, std::size_t length) {
    const std::uint64_t bit = seen_hash(p, length) >> seen_shift;
    seen[bit / 64] |= std::uint64_t{1} << (bit % 64);
    seen_any = true;
  }
  bool maybe_seen(const std::uint8_t* p, std::size_t length) const {
    const std::uint64_t bit = seen_hash(p, length) >> seen_shift;
    return (seen[bit / 64] >> (bit % 64) & 1) != 0;
  }

  // Empties the index of the table's entries, for the next coding at the
  // same width: the slots are all found before any is emptied, as an
  // emptied slot would end the probe for those after it. A duplicate entry
  // finds the slot of its string, or an empty one.
  void empty_index() {
    const std::uint32_t end = table.state.next_free;
    if (end <= 256) return;
    const bool whole = std::size_t{end - 256} * 4 > hash.slots.size();
    std::uint32_t* const found = prune.carry_order.data();  // scratch between prunes
    std::size_t n = 0;
    for (std::uint32_t code = 256; code < end; ++code) {
      const std::int32_t prefix = table.entry_prefix[code];
      if (prefix < 0) continue;
      const auto p = static_cast<std::uint32_t>(prefix);
      const std::uint8_t byte = table.entry_byte[code];
      if (p < hash.direct_limit) {
        hash.direct[p << 8 | byte] = 0;
      } else if (!whole) {
        found[n++] = hash.find_slot(table, p, byte);
      }
    }
    for (std::size_t i = 0; i < n; ++i) hash.slots[found[i]] = 0;
    if (whole) hash.slots.clear();
  }

  bool setup(const Settings& settings, OutBuffer& room, std::size_t plain_size) {
    out = &room;
    out_full = false;
    check = ProgressCheck{};
    counts = BitCounts{};
    writer = BitWriter{};
    const int seen_bits = settings.max_width + 2;
    seen_shift = 64 - seen_bits;
    if (seen_any) seen.clear();
    seen_any = false;
    return seen.keep_or_allocate(std::size_t{1} << (seen_bits - 6)) &&
           table.setup(settings, encoder_reach(256, plain_size)) &&
           hash.setup(settings.max_width, table.slot_count,
                      settings.adaptive ? DirectCells::none : DirectCells::single_bytes, false) &&
           prune.setup(static_cast<std::size_t>(table.slot_count));
  }

  bool check_progress() {
    return check.call(counts, table, PruneTarget{&prune, &hash, nullptr}, CheckObserver{});
  }

  void put(std::uint32_t code, int width, bool counted) {
    if (counted) counts.packed_bits += static_cast<std::uint64_t>(width);
    writer.append(code, width);
    std::uint8_t whole[4];
    const std::size_t n = writer.store_whole(whole);
    if (n > out->size - out->pos) {
      out_full = true;
      return;
    }
    std::memcpy(static_cast<std::uint8_t*>(out->dst) + out->pos, whole, n);
    out->pos += n;
  }

  // The length of the longest string in the table that `plain` starts with
  // at `at`; with `record`, the codes of its prefixes go to `path`.
  std::size_t longest_match(std::span<const std::uint8_t> plain, std::size_t at, bool record) {
    std::uint32_t code = plain[at];
    if (record) path[1] = code;
    std::size_t length = 1;
    while (at + length < plain.size()) {
      const std::int32_t next = hash.find_code(table, code, plain[at + length]);
      if (next < 0) break;
      code = static_cast<std::uint32_t>(next);
      ++length;
      if (record) path[length % kPath] = code;
    }
    return length;
  }

  // Of the longest match's `longest` prefixes at `at`, the length to write.
  std::size_t choose(std::span<const std::uint8_t> plain, std::size_t at, std::size_t longest) {
    const std::size_t greedy_reach = longest + longest_match(plain, at + longest, false);
    const bool frozen = table.state.next_free > table.last_code;
    const std::size_t needed = greedy_reach + (frozen ? 0 : kGrowingMargin);
    const std::size_t lowest = longest > kCandidates ? longest - kCandidates : 1;
    std::size_t best_reach = needed;
    std::size_t best = longest;
    for (std::size_t length = longest - 1; length >= lowest; --length) {
      // To win, the match from at + length must pass at + best_reach.
      const std::size_t from = at + length;
      const std::size_t must_match = best_reach - length + 1;
      if (from + must_match > plain.size()) continue;
      const std::size_t filter = seen_length(must_match);
      if (filter != 0 && !maybe_seen(plain.data() + from, filter)) continue;
      const std::size_t reach = length + longest_match(plain, from, false);
      if (reach > best_reach) {
        best_reach = reach;
        best = length;
        if (at + reach == plain.size()) break;  // nothing reaches farther
      }
    }
    return best;
  }

  // The steps of doc/FORMAT.md section 5, a string at a time.
  void code(std::span<const std::uint8_t> plain, PieceHook hook) {
    bool pruned_after_code = false;
    std::int32_t final_code = -1;  // an empty input puts the end of input, all ones
    if (!plain.empty()) {
      counts.plain_bits += 8;
      check_progress();
      std::size_t at = 0;
      std::size_t told = 0;  // of the bytes coded, those told to `hook`
      for (;;) {
        const std::size_t longest = longest_match(plain, at, true);
        if (at + longest == plain.size()) {
          final_code = static_cast<std::int32_t>(code_of(longest));
          hook(plain.size() - told);
          break;
        }
        const std::size_t length = longest > 1 ? choose(plain, at, longest) : 1;
        const std::uint32_t code = code_of(length);
        const std::uint8_t byte = plain[at + length];
        TableState& t = table.state;
        if (t.next_free <= table.last_code) {
          t.next_free = skip_all_ones(t.next_free);
          table.entry_prefix[t.next_free] = static_cast<std::int32_t>(code);
          table.entry_byte[t.next_free] = byte;
          // A shorter string's entry names the string of code_of(length + 1),
          // which the index keeps: the duplicate is never written, so it
          // gets no children here, and the decoder, which looks codes up by
          // number alone, restores either code alike. A prune that carries
          // one (through a count its number inherited) carries it on both
          // sides, and the index then holds that copy instead.
          if (length == longest) hash.insert(table, code, byte, t.next_free);
          if (seen_length(length + 1) == length + 1) note_seen(plain.data() + at, length + 1);
          t.next_free += 1;
          table.fit_width(std::uint64_t{t.next_free} - 1);
        }
        if (t.next_free > table.last_code) t.table_full = true;
        if (code > 255) table.count_use(code);
        put(code, t.width, true);
        if (out_full) return;
        at += length;
        if (at - told >= kProgressPiece) {
          hook(at - told);
          told = at;
          if (hook.stopped()) {
            out_full = true;
            return;
          }
        }
        counts.plain_bits = 8 * (static_cast<std::uint64_t>(at) + 1);
        pruned_after_code = check_progress();
      }
    } else {
      counts.plain_bits += 8;
      check_progress();
    }
    counts.plain_bits += 8;  // the read that meets the end counts too
    write_stream_end(
        table, final_code, pruned_after_code,
        [this](std::uint32_t code, int width, bool counted) { put(code, width, counted); },
        [this] { return check_progress(); });
  }
};

LookaheadEncoder::LookaheadEncoder() noexcept = default;
LookaheadEncoder::~LookaheadEncoder() = default;
LookaheadEncoder::LookaheadEncoder(LookaheadEncoder&&) noexcept = default;
LookaheadEncoder& LookaheadEncoder::operator=(LookaheadEncoder&&) noexcept = default;

Status LookaheadEncoder::encode(std::span<const std::uint8_t> plain, const Settings& settings,
                                OutBuffer& out, PieceHook hook) {
  const Status valid = settings.validate_wide();
  if (valid != Status::ok) return valid;
  try {
    // The tables of another width are of no use; of the same width they
    // are emptied of the last coding's entries.
    if (coder != nullptr && coder->table.max_width != settings.max_width) coder.reset();
    if (coder == nullptr) {
      coder = std::make_unique<Coder>();
    } else {
      coder->empty_index();
    }
    if (!coder->setup(settings, out, plain.size())) {
      coder.reset();
      return Status::no_memory;
    }
    coder->code(plain, hook);
  } catch (const std::bad_alloc&) {
    coder.reset();
    return Status::no_memory;
  }
  return coder->out_full ? Status::needs_output : Status::ok;
}

}  // namespace alzw
