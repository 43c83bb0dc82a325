#include "table/progress_check.h"

#include <cstdint>

#include "table/prune.h"

namespace alzw {

// The figures must round identically on both sides and in every build: each
// is stored to a float right after it is computed, and comparisons use the
// stored values. On x86-64 the compiler uses SSE, which keeps no wider
// intermediates, so the explicit casts are all that is needed.
int check_progress_call(CodeStream& stream, StringTable& table, Side side) {
  // Without adaptive mode the figures decide nothing, so unless an observer
  // follows them no call has to work.
  if (table.adaptive != 1 && stream.observer.on_check == nullptr) {
    stream.next_working_check = INT64_MAX;
    stream.checks_seen += 1;
    return 0;
  }
  const std::int64_t interval = table.check_interval;
  // next_working_check is 0 or a multiple of |interval|: no division then.
  const std::int64_t r =
      stream.checks_seen == stream.next_working_check ? 0 : stream.checks_seen % interval;
  // The calls up to the next multiple of |interval| are idle.
  stream.next_working_check = stream.checks_seen + (interval < 0 ? -interval : interval) - r;
  stream.checks_seen += 1;
  if (r != 0) return 0;

  stream.previous_ratio = stream.ratio;
  const double quotient =
      static_cast<double>(stream.packed_bits) / static_cast<double>(stream.plain_bits);
  stream.ratio = static_cast<float>(quotient * 100.0);

  stream.previous_change = stream.change;
  stream.change = static_cast<float>(static_cast<double>(stream.previous_ratio) -
                                     static_cast<double>(stream.ratio));

  if (stream.change < 0.0f && stream.previous_change < 0.0f) {
    stream.run_total = static_cast<float>(static_cast<double>(stream.run_total) +
                                          static_cast<double>(stream.previous_change));
    stream.score = static_cast<float>(static_cast<double>(stream.run_total) * 10.0);
  } else {
    stream.run_total = 0.0f;
  }

  CheckRecord record;
  const bool observed = stream.observer.on_check != nullptr;
  if (observed) {
    record.check_number = stream.checks_seen;
    record.plain_bits = stream.plain_bits;
    record.packed_bits = stream.packed_bits;
    record.ratio = stream.ratio;
    record.change = stream.change;
    record.score = stream.score;
  }

  int result = 0;
  // The integer level against the stored float, compared exactly in double.
  const bool triggered =
      static_cast<double>(table.trigger_level) > static_cast<double>(stream.score);
  if (triggered && table.adaptive == 1 && table.table_full == 1) {
    const std::uint32_t kept =
        side == Side::encoder ? prune_encoder_table(table) : prune_decoder_table(table);
    stream.score = 0.0f;
    stream.run_total = 0.0f;
    record.kept = kept;
    result = kept != 0 ? 1 : 0;
  }

  if (observed) {
    record.table_full = table.table_full;
    record.next_free = table.next_free;
    record.width = table.width;
    stream.observer.on_check(stream.observer.context, record);
  }
  return result;
}

}  // namespace alzw
