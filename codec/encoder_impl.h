#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "alzw/alzw.h"
#include "codec/batch_shape.h"
#include "codec/encoder_hash.h"
#include "codec/frozen_parse.h"
#include "codec/progress_check.h"
#include "codec/prune.h"
#include "codec/string_table.h"
#include "stream/bit_writer.h"
#include "stream/code_space.h"

namespace alzw {

// The encoder's batches on several threads, for the stretches where the
// table is full and does not change (see encoder_batch.cpp), and where the
// encoder stands with them. The gathered input follows the string in hand;
// its codes go to `packed` until the caller takes them.
struct EncoderBatches {
  enum class State {
    idle,       // none under way: the input is coded one step at a time until one can start
    gathering,  // input bytes wait in `bytes` for the next batch
    off,        // one step at a time to the end: out of memory for them
  };

  static constexpr std::size_t kDefaultChunk = std::size_t{1} << 20;
  BatchShape shape{1, kDefaultChunk};
  State state = State::idle;
  std::unique_ptr<ThreadPool> pool;
  std::vector<ParseShare> shares;
  ZeroedArray<std::uint8_t> bytes;
  std::size_t len = 0;
  ZeroedArray<std::uint8_t> packed;
  std::size_t packed_begin = 0;
  std::size_t packed_end = 0;
  // Each code's string length, for the plain bits at the checks; worked out
  // again after each prune that changed the table.
  ZeroedArray<std::uint16_t> lengths;
  std::uint64_t lengths_of = ~std::uint64_t{0};

  bool may_start() const { return shape.threaded() && state != State::off; }

  // encoder_batch.cpp; false when out of memory.
  bool prepare(std::uint32_t last_code);
};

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

  EncoderBatches batches;
  std::uint64_t table_changes = 0;  // prunes that kept entries

  // The arrays of an earlier coding, to be cleared rather than allocated again.
  void take_tables(Impl& old) {
    old.hash.empty_of(old.table);
    table = std::move(old.table);
    hash = std::move(old.hash);
    prune = std::move(old.prune);
  }

  // `reach`: the codes the stream can reach (encoder_reach), which sizes the
  // tables; a longer stream grows them (see make_room).
  Status start(const Settings& settings, CheckObserver o, std::uint64_t reach) {
    observer = o;
    // Direct cells for the first step of every string, the hash beyond; with
    // prunes too, as a prune empties the cells whole and refills them without
    // a branch (see EncoderHash). Cells for the whole 12-bit table were faster
    // on text but 1.2 x slower on long repetitive strings (their 2 MiB reads
    // miss where the 64 KiB hash hits).
    if (!table.setup(settings, reach) ||
        !hash.setup(settings.max_width, table.slot_count, DirectCells::single_bytes) ||
        !prune.setup(static_cast<std::size_t>(table.slot_count))) {
      return Status::no_memory;
    }
    return Status::ok;
  }

  // Room in every array indexed by code for `plain_bytes` more input; false
  // when out of memory for it.
  bool make_room(std::size_t plain_bytes) {
    const std::int32_t n = table.slots_for(encoder_reach(table.state.next_free, plain_bytes));
    return n == table.slot_count ||
           (hash.grow(table, n) && prune.setup(static_cast<std::size_t>(n)) && table.grow_to(n));
  }

  // The batches' parses hold 16-bit codes: wider ones are coded on the
  // calling thread.
  void set_threads(unsigned n, std::size_t chunk_bytes) {
    batches.shape.set(table.max_width > 16 ? 1 : n, chunk_bytes, EncoderBatches::kDefaultChunk);
  }

  bool check_progress() {
    const bool pruned = check.call(counts, table, PruneTarget{&prune, &hash, nullptr}, observer);
    if (pruned) table_changes += 1;
    return pruned;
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

  // The same for the staged bytes and then a batch's packed bytes.
  bool drain(OutBuffer& out) {
    if (!drain_stage(out)) return false;
    EncoderBatches& b = batches;
    std::size_t n = b.packed_end - b.packed_begin;
    if (n > out.size - out.pos) n = out.size - out.pos;
    if (n != 0) {
      std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, b.packed.data() + b.packed_begin,
                  n);
    }
    out.pos += n;
    b.packed_begin += n;
    if (b.packed_begin != b.packed_end) return false;
    b.packed_begin = b.packed_end = 0;
    return true;
  }

  // Past the loop (the final codes), whole bytes go to the stage.
  void write_code(std::uint32_t code, int width, bool counted) {
    if (counted) counts.packed_bits += static_cast<std::uint64_t>(width);
    writer.append(code, width);
    stage_end += writer.store_whole(stage + stage_end);
  }

  Status compress(InBuffer& in, OutBuffer& out);
  Status code_sequential(InBuffer& in, OutBuffer& out);
  template <DirectCells kCells, typename Slots>
  Status code_bytes(InBuffer& in, OutBuffer& out);
  Status finish(OutBuffer& out);

  // encoder_batch.cpp
  bool batch_ready() const;
  bool gather(InBuffer& in);
  void code_batch_rest();
  void code_batch();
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

}  // namespace alzw
