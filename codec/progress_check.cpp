#include "codec/progress_check.h"

#include <cstdint>

#include "stream/code_space.h"

namespace alzw {

// The figures must round identically on both sides and in every build: each
// is stored to a float right after it is computed, and comparisons use the
// stored values. On x86-64 the compiler uses SSE, which keeps no wider
// intermediates, so the explicit casts are all that is needed.
bool ProgressCheck::work(const BitCounts& counts, StringTable& table, const PruneTarget& target,
                         const CheckObserver& observer) {
  // Without adaptive mode the figures decide nothing, so unless an observer
  // follows them no call has to work.
  if (!table.adaptive && observer.on_check == nullptr) {
    clock.next_working_check = INT64_MAX;
    clock.checks_seen += 1;
    return false;
  }
  const std::int64_t interval = table.check_interval;
  // next_working_check is 0 or a multiple of |interval|: no division then.
  const std::int64_t r =
      clock.checks_seen == clock.next_working_check ? 0 : clock.checks_seen % interval;
  // The calls up to the next multiple of |interval| are idle.
  clock.next_working_check = clock.checks_seen + (interval < 0 ? -interval : interval) - r;
  clock.checks_seen += 1;
  if (r != 0) return false;

  previous_ratio = ratio;
  const double quotient =
      static_cast<double>(counts.packed_bits) / static_cast<double>(counts.plain_bits);
  ratio = static_cast<float>(quotient * 100.0);

  previous_change = change;
  change = static_cast<float>(static_cast<double>(previous_ratio) - static_cast<double>(ratio));

  if (change < 0.0f && previous_change < 0.0f) {
    run_total =
        static_cast<float>(static_cast<double>(run_total) + static_cast<double>(previous_change));
    score = static_cast<float>(static_cast<double>(run_total) * 10.0);
  } else {
    run_total = 0.0f;
  }

  CheckRecord record;
  record.check_number = clock.checks_seen;
  record.plain_bits = counts.plain_bits;
  record.packed_bits = counts.packed_bits;
  record.ratio = ratio;
  record.change = change;
  record.score = score;

  bool pruned = false;
  // The integer level against the stored float, compared exactly in double.
  const bool triggered = static_cast<double>(table.trigger_level) > static_cast<double>(score);
  if (triggered && table.adaptive && table.state.table_full) {
    const std::uint32_t kept = target.hash != nullptr
                                   ? prune_encoder_table(table, *target.space, *target.hash)
                                   : prune_decoder_table(table, *target.space, target.spots);
    score = 0.0f;
    run_total = 0.0f;
    record.kept = kept;
    pruned = kept != 0;
    if (pruned) record.entries = entries_below(table.state.next_free);
  }

  if (observer.on_check != nullptr) {
    record.table_full = table.state.table_full;
    record.next_free = table.state.next_free;
    record.width = table.state.width;
    observer.on_check(observer.context, record);
  }
  return pruned;
}

}  // namespace alzw
