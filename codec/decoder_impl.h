#pragma once

#include <algorithm>
#include <cstdint>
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
// enough for the code and for the peek at the next one (16 bits each).
constexpr int kBitsBeforeCode = 32;

// The decoder lags the encoder by one entry: the entry the encoder adds just
// before writing a code is completed here only when the next code supplies
// its last byte. Every offset below follows from that lag.
struct Decoder::Impl {
  enum class Phase { fresh, first_code, codes, ended };

  StringTable table;
  ZeroedArray<Span> spans;
  PruneSpace prune;
  ProgressCheck check;
  CheckObserver observer;
  BitCounts counts;
  BitReader reader;
  HistoryWindow window;

  Phase phase = Phase::fresh;
  std::uint32_t previous = 0;  // the code before the current one
  // Right after a prune the encoder's step made no entry that this side has
  // to complete, so the next step adds none, and its code must be in the
  // table; such a step is one with `adding` false.
  bool adding = true;
  Status ending = Status::ok;  // the status once phase is ended
  std::uint32_t refused = 0;   // the code of a bad_code ending

  // Several threads on the stretches where the table is full and does not
  // change (see decoder_batch.cpp). The gathered packed bytes start with
  // what the reader held, `batch_bit` bits into the first byte; what a batch
  // leaves, [rest_begin, rest_end), is read one code at a time, or starts
  // the next batch.
  static constexpr std::size_t kDefaultChunk = std::size_t{256} << 10;
  BatchShape shape{1, kDefaultChunk};
  bool batches_failed = false;  // out of memory for them: one thread from then on
  bool input_done = false;      // the last batch of an ended input is restored
  std::unique_ptr<ThreadTeam> team;
  std::vector<RestoreShare> shares;
  ZeroedArray<std::uint8_t> batch;
  std::size_t batch_len = 0;
  int batch_bit = 0;
  bool gathering = false;
  std::size_t rest_begin = 0;
  std::size_t rest_end = 0;
  unsigned shares_to_deliver = 0;
  unsigned delivering = 0;          // the share being handed over
  std::size_t delivered_bytes = 0;  // of its bytes
  std::uint64_t table_changes = 0;  // prunes that kept entries

  Status start(const Settings& settings, CheckObserver o) {
    observer = o;
    const auto n = static_cast<std::size_t>(slot_count_for(settings.max_width));
    if (!table.setup(settings) || !spans.allocate(n) || !prune.setup(n) || !window.setup()) {
      return Status::no_memory;
    }
    for (std::size_t code = 0; code < 256; ++code) spans[code].length = 1;
    return Status::ok;
  }

  void set_threads(unsigned n, std::size_t chunk_bytes) {
    shape.set(n, chunk_bytes, kDefaultChunk);
  }

  bool check_progress() {
    const bool pruned =
        check.call(counts, table, PruneTarget{&prune, nullptr, spans.data()}, observer);
    if (pruned) table_changes += 1;
    return pruned;
  }

  void end(Status status, std::uint32_t code = 0) {
    phase = Phase::ended;
    ending = status;
    refused = status == Status::bad_code ? code : 0;
  }

  // The end code was read: the last check, then done, unless its bits came
  // from past the end of the input.
  void end_code() {
    check_progress();
    end(reader.within_input() ? Status::end_of_stream : Status::cut_short);
  }

  // Tops the reader up for the next code; false when the caller must give
  // more input first.
  bool fill(const std::uint8_t*& p, const std::uint8_t* end_of_input, bool input_ended) {
    if (reader.count >= kBitsBeforeCode) return true;
    reader.refill(p, end_of_input, kBitsBeforeCode);
    if (reader.count >= kBitsBeforeCode) return true;
    if (!input_ended) return false;
    reader.fill_past_end(kBitsBeforeCode);
    return true;
  }

  void first_code();
  Status codes(const std::uint8_t*& p, const std::uint8_t* end_of_input, bool input_ended,
               OutBuffer& out);
  Status decompress(InBuffer& in, OutBuffer& out, bool input_ended);
  Status code_steps(InBuffer& in, OutBuffer& out, bool input_ended);

  // The bytes a batch gathers: a full one, and never too few for a whole
  // code after the bits of the first byte already read, or the batch would
  // leave everything for the next one.
  std::size_t batch_target() const { return std::max<std::size_t>(shape.most(), 3); }

  // decoder_batch.cpp
  bool batch_ready() const;
  bool prepare_batches();
  void gather(InBuffer& in);
  void restore_batch(bool last);
  void rest_from(std::uint64_t bit);
  bool deliver(OutBuffer& out);
};

}  // namespace alzw
