#pragma once

#include <cstdint>

#include "alzw/alzw.h"
#include "codec/encoder_hash.h"
#include "codec/history.h"
#include "codec/prune.h"
#include "codec/string_table.h"

namespace alzw {

// The bit counters of one coding, on the plain and the packed side. 64-bit so
// that huge inputs keep meaningful figures; below 2^28 input bytes they hold
// exactly what 32-bit counters would.
struct BitCounts {
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;
};

// Which call of the progress check works next: the coders count the idle
// calls on a local copy without a division.
struct CheckClock {
  std::int64_t checks_seen = 0;
  // Every call before this one is idle; it works at the earliest here.
  std::int64_t next_working_check = 0;

  bool idle() const { return checks_seen < next_working_check; }
};

// What a prune of one side works on: the encoder's hash, or the decoder's string spots.
struct PruneTarget {
  PruneSpace* space = nullptr;
  EncoderHash* hash = nullptr;  // set on the encoder side
  StringSpot* spots = nullptr;  // set on the decoder side
};

// The progress check and the figures it keeps between calls. Both coders
// call it at matching points (once before the first code, once after every
// code, once after the end code); one call in |check_interval| works: it
// updates the ratio figures and, in adaptive mode with a full table and a
// score below the trigger level, prunes the table of its side.
//
// Every figure is a 32-bit float computed from the counters in double, so the
// encoder and the decoder (and any two builds) reach the same decision.
struct ProgressCheck {
  CheckClock clock;
  float previous_ratio = 0.0f;
  float previous_change = 0.0f;
  float run_total = 0.0f;
  float change = 0.0f;
  float ratio = 100.0f;
  float score = 0.0f;

  // One call, idle or working. Returns true only when a prune was attempted
  // and carried at least one entry.
  bool call(const BitCounts& counts, StringTable& table, const PruneTarget& target,
            const CheckObserver& observer) {
    if (clock.idle()) {
      clock.checks_seen += 1;
      return false;
    }
    return work(counts, table, target, observer);
  }

  // A call that is not known to be idle.
  bool work(const BitCounts& counts, StringTable& table, const PruneTarget& target,
            const CheckObserver& observer);
};

// In adaptive mode a full table stays as it is through the next `codes`
// codes if no prune among them can keep an entry: no use count can then pass
// the keep threshold, as a count never exceeds the codes written (each of at
// least 9 bits), and each attempt that keeps nothing lowers the threshold by
// one. So it is after a prune has kept nothing at threshold 0, which wraps
// it to 4294967295.
inline bool no_prune_keeps(const StringTable& table, const BitCounts& counts, std::size_t codes) {
  return std::uint64_t{table.keep_threshold} >= counts.packed_bits / 9 + 2 * std::uint64_t{codes};
}

}  // namespace alzw
