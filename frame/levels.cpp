#include <iterator>

#include "alzw/alzw.h"

namespace alzw {

namespace {

Settings make(bool adaptive, int width, std::int32_t interval) {
  Settings s;
  s.adaptive = adaptive;
  s.max_width = width;
  s.check_interval = interval;
  return s;
}

// The levels, one row each from kMinLevel on, measured over Silesia and the
// corpus (doc/BENCHMARKS.md). Every level prunes: without it a 16 MiB block's
// table learns its first few hundred kilobytes and nothing after. From 12
// bits checked every 1000 codes each level beats compress -b12 on every
// Silesia file, from 16 bits compress -b16; wider tables learn more, and
// checks every 1000 codes prune less often where a prune costs more. A 20-bit
// table still learns past 16 MiB. -8 looks one string ahead (0.7 points
// smaller over Silesia, twice the time), and -9 also chooses each block's
// settings among auto_candidates(). The docs' level tables are checked
// against these rows by tests/check_doc_snippets.py.
struct Level {
  Settings settings;
  std::uint32_t block_size;
  bool lookahead;
  bool auto_settings;
};

constexpr std::uint32_t kMiB = 1u << 20;
constexpr Level kLevels[] = {
    // adaptive, max_width, keep_threshold, keep_width, check_interval, trigger_level
    {{true, 12, 0, 0, 1000, 0}, 16 * kMiB, false, false},  // -1
    {{true, 14, 0, 0, 1000, 0}, 16 * kMiB, false, false},  // -2
    {{true, 16, 0, 0, 1000, 0}, 16 * kMiB, false, false},  // -3
    {{true, 16, 0, 0, 100, 0}, 16 * kMiB, false, false},   // -4
    {{true, 17, 0, 0, 100, 0}, 16 * kMiB, false, false},   // -5
    {{true, 18, 0, 0, 1000, 0}, 16 * kMiB, false, false},  // -6
    {{true, 20, 0, 0, 1000, 0}, 32 * kMiB, false, false},  // -7
    {{true, 20, 0, 0, 1000, 0}, 32 * kMiB, true, false},   // -8
    {{true, 20, 0, 0, 1000, 0}, 32 * kMiB, true, true},    // -9
};
static_assert(std::size(kLevels) == kMaxLevel - kMinLevel + 1, "one row per level");

bool is_level(int level) {
  return level >= kMinLevel && level <= kMaxLevel;
}

}  // namespace

Settings level_settings(int level) {
  // No coder takes a width of 0: a level that does not exist is refused
  // where it is used, never coded as some other level.
  return is_level(level) ? kLevels[level - kMinLevel].settings : make(true, 0, 1000);
}

FrameOptions level_options(int level) {
  FrameOptions options;
  options.header.settings = level_settings(level);
  if (!is_level(level)) {
    // Refused also once the caller puts settings of its own in the header.
    options.header.block_size = 0;
    return options;
  }
  const Level& row = kLevels[level - kMinLevel];
  options.header.block_size = row.block_size;
  options.lookahead = row.lookahead;
  options.auto_settings = row.auto_settings;
  return options;
}

std::vector<Settings> auto_candidates(const Settings& first) {
  std::vector<Settings> list{first};
  // Measured over Silesia, one block a file: the widths where each file packs
  // smallest (xml at 16 bits checked every 100 codes, ooffice and reymont at
  // 19, mr and osdb without prunes at 20), then the narrower tables that
  // suit blocks which fill them.
  Settings sixteen = make(true, 16, 100);
  sixteen.trigger_level = 1;
  Settings twenty = make(true, 20, 10);
  twenty.keep_threshold = 1;
  Settings twelve = make(true, 12, 100);
  twelve.trigger_level = 1;
  for (const Settings& s :
       {sixteen, make(false, 20, 1000), make(true, 19, 1000), twenty, make(true, 18, 1000),
        make(true, 16, 10), make(true, 14, 100), make(false, 16, 10), twelve}) {
    // A block that needs no settings of its own wins a tie: the frame's
    // settings stay first, and once.
    if (!(s == first)) list.push_back(s);
  }
  return list;
}

}  // namespace alzw
