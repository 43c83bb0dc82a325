#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "alzw/alzw.h"
#include "codec/batch_shape.h"
#include "codec/history.h"
#include "codec/progress_check.h"
#include "codec/prune.h"
#include "codec/restore_share.h"
#include "codec/string_table.h"
#include "stream/bit_reader.h"
#include "stream/code_space.h"

namespace alzw {

// Before each code the reader holds this many bits, or the input has ended:
// enough for the code and for the peek at the next one (16 bits each, or
// up to 24 for wider codes).
constexpr int bits_before_code(int max_width) {
  return max_width > 16 ? 48 : 32;
}

// The decoder's batches on several threads, for the stretches where the
// table is full and does not change (see decoder_batch.cpp), and where the
// decoder stands with them.
struct DecoderBatches {
  enum class State {
    idle,        // none under way: the stream is read one code at a time until one can start
    gathering,   // packed bytes go into `bytes`, the reader's held bits first
    delivering,  // the shares' restored bytes go out; then what the batch left, if anything
    rest,        // what a batch left is read one code at a time, or begins the next batch
    closing,     // no batch from here on: the shares' bytes go out, then what a batch left
    off,         // one code at a time to the end: out of memory, or the input's last batch done
  };

  static constexpr std::size_t kDefaultChunk = std::size_t{256} << 10;
  BatchShape shape{1, kDefaultChunk};
  State state = State::idle;
  std::unique_ptr<ThreadPool> pool;
  std::vector<RestoreShare> shares;
  // The gathered packed bytes, `first_bit` bits into the first one; what a
  // batch left is [rest_begin, rest_end).
  ZeroedArray<std::uint8_t> bytes;
  std::size_t len = 0;
  int first_bit = 0;
  std::size_t rest_begin = 0;
  std::size_t rest_end = 0;
  // The latest batch's shares whose bytes go out, the one being handed over
  // and how far.
  unsigned shares_out = 0;
  unsigned share_out = 0;
  std::size_t share_bytes_out = 0;

  bool may_start() const {
    return shape.threaded() && state != State::closing && state != State::off;
  }

  // The bytes a batch gathers: a full one, and never too few for a whole
  // code after the bits of the first byte already read, or the batch would
  // leave everything for the next one.
  std::size_t target() const { return std::max<std::size_t>(shape.batch_bytes(), 3); }

  // decoder_batch.cpp
  bool prepare(std::size_t spot_count, int max_width);
  bool deliver(std::uint8_t* dst, std::size_t& pos, std::size_t size);
};

// The decoder lags the encoder by one entry: the entry the encoder adds just
// before writing a code is completed here only when the next code supplies
// its last byte. Every offset below follows from that lag.
struct Decoder::Impl {
  enum class Phase { fresh, first_code, codes, ended };

  StringTable table;
  ZeroedArray<StringSpot> spots;
  PruneSpace prune;
  ProgressCheck check;
  CheckObserver observer;
  BitCounts counts;
  BitReader reader;
  HistoryWindow window;
  int bits_needed = 32;  // bits_before_code(max_width)

  Phase phase = Phase::fresh;
  std::uint32_t previous = 0;  // the code before the current one
  // Right after a prune the encoder's step made no entry that this side has
  // to complete, so the next step adds none, and its code must be in the
  // table; such a step is one with `adding` false.
  bool adding = true;
  Status ending = Status::ok;  // the status once phase is ended
  std::uint32_t refused = 0;   // the code of a bad_code ending

  // The stream's end, once the end code is read. What was taken past it is
  // the `past_len` bytes at `past`: the current call gives back through
  // in.pos those it took, the rest stay for Decoder::trailing(). Short of
  // it (a batch can end right after the end code), `owed` padding bytes are
  // still to be taken from the input.
  int end_width = 0;
  bool end_open = false;       // the end code read; where the stream ends not yet known
  bool end_to_settle = false;  // known; in.pos not yet moved there
  const std::uint8_t* past = nullptr;
  std::size_t past_len = 0;
  std::size_t owed = 0;
  std::uint8_t held_tail[8] = {};

  DecoderBatches batches;
  std::uint64_t table_changes = 0;  // prunes that kept entries

  // The arrays of an earlier coding, to be cleared rather than allocated again.
  void take_tables(Impl& old) {
    table = std::move(old.table);
    spots = std::move(old.spots);
    prune = std::move(old.prune);
    window.bytes = std::move(old.window.bytes);
  }

  // `reach`: the codes the stream can reach (decoder_reach), which sizes the
  // tables; a longer stream grows them (see make_room).
  Status start(const Settings& settings, CheckObserver o, std::uint64_t reach) {
    observer = o;
    bits_needed = bits_before_code(settings.max_width);
    // Spots past the codes used are still as cleared; the window starts
    // empty, so every earlier position must read as gone.
    const std::size_t used = std::max<std::size_t>(table.used_end, table.state.next_free);
    if (!table.setup(settings, reach)) return Status::no_memory;
    const auto n = static_cast<std::size_t>(table.slot_count);
    if (spots.size() == n) std::memset(spots.data(), 0, std::min(used, n) * sizeof(StringSpot));
    if (!spots.keep_or_allocate(n) || !prune.setup(n) || !window.setup(settings.max_width)) {
      return Status::no_memory;
    }
    for (std::size_t code = 0; code < 256; ++code) spots[code].length = 1;
    return Status::ok;
  }

  // Room in every array indexed by code for `packed_bytes` more input; false
  // when out of memory for it. New spots are zero: gone, and of no length.
  bool make_room(std::size_t packed_bytes) {
    const std::int32_t n = table.slots_for(decoder_reach(table.state.next_free, packed_bytes));
    const auto size = static_cast<std::size_t>(n);
    return n == table.slot_count || (spots.grow(size) && prune.setup(size) && table.grow_to(n));
  }

  void set_threads(unsigned n, std::size_t chunk_bytes) {
    batches.shape.set(n, chunk_bytes, DecoderBatches::kDefaultChunk);
  }

  bool check_progress() {
    const bool pruned =
        check.call(counts, table, PruneTarget{&prune, nullptr, spots.data()}, observer);
    if (pruned) table_changes += 1;
    return pruned;
  }

  void end(Status status, std::uint32_t code = 0) {
    phase = Phase::ended;
    ending = status;
    refused = status == Status::bad_code ? code : 0;
  }

  // The end code, of `width` bits, was read: the last check, then done,
  // unless its bits came from past the end of the input.
  void end_code(int width) {
    check_progress();
    end(reader.within_input() ? Status::end_of_stream : Status::cut_short);
    end_width = width;
    end_open = ending == Status::end_of_stream;
  }

  // The stream's end from the `held_bits` bits taken after the end code,
  // which end with the byte before `taken_end`: its padding (the end code's
  // width plus 1 bits) ends inside the stream's last byte or at its end.
  void place_end(std::uint64_t held_bits, const std::uint8_t* taken_end) {
    end_open = false;
    end_to_settle = true;
    const auto padding = static_cast<std::uint64_t>(end_width) + 1;
    if (held_bits >= padding) {
      past_len = static_cast<std::size_t>((held_bits - padding + 7) / 8);
      owed = 0;
    } else {
      past_len = 0;
      owed = static_cast<std::size_t>((padding - held_bits) / 8);
    }
    past = taken_end - past_len;
  }

  // place_end for the bits the reader holds, every one from the input.
  void place_end_in_reader() {
    int skip = 0;
    const std::size_t n = reader.unread_bytes(held_tail, skip) - reader.overread;
    place_end(static_cast<std::uint64_t>(reader.count) - 8 * reader.overread, held_tail + n);
  }

  // Moves in.pos to the stream's end as far as this call's input allows.
  void settle_end(InBuffer& in, std::size_t pos_at_call) {
    if (end_to_settle) {
      end_to_settle = false;
      const std::size_t back = std::min(past_len, in.pos - pos_at_call);
      in.pos -= back;
      past_len -= back;
    }
    const std::size_t taken = std::min(owed, in.size - in.pos);
    in.pos += taken;
    owed -= taken;
  }

  // Tops the reader up for the next code; false when the caller must give
  // more input first.
  bool fill(const std::uint8_t*& p, const std::uint8_t* end_of_input, bool input_ended) {
    if (reader.count >= bits_needed) return true;
    reader.refill(p, end_of_input, bits_needed);
    if (reader.count >= bits_needed) return true;
    if (!input_ended) return false;
    reader.fill_past_end(bits_needed);
    return true;
  }

  void first_code();
  Status codes(const std::uint8_t*& p, const std::uint8_t* end_of_input, bool input_ended,
               OutBuffer& out);
  Status decompress(InBuffer& in, OutBuffer& out, bool input_ended);
  Status run(InBuffer& in, OutBuffer& out, bool input_ended);
  Status code_steps(InBuffer& in, OutBuffer& out, bool input_ended);

  // decoder_batch.cpp
  bool batch_ready() const;
  void gather(InBuffer& in);
  void restore_batch(bool last);
  void rest_from(std::uint64_t bit);
  void read_rest(bool input_ended, OutBuffer& out);
  bool deliver(OutBuffer& out);
};

}  // namespace alzw
