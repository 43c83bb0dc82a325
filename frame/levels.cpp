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

// The levels, one row each from kMinLevel on, chosen by a sweep of the six
// settings, the width and the block size over Silesia, file by file and as
// one concatenation (doc/BENCHMARKS.md). Every level prunes: a full table
// that is never pruned stops learning. Each row packs both totals smaller
// than the row before. The docs' level tables are checked against these rows
// by tests/check_doc_snippets.py.
struct Level {
  Settings settings;
  std::uint32_t block_size;
  bool lookahead;
  bool auto_settings;
};

constexpr std::uint32_t kMiB = 1u << 20;
constexpr Level kLevels[] = {
    // adaptive, max_width, keep_threshold, keep_width, check_interval, trigger_level
    // The one 12-bit setting that packs every Silesia file smaller than
    // compress -b12: checks every 1000 codes prune least.
    {{true, 12, 0, 0, 1000, 0}, 16 * kMiB, false, false},  // -1
    // From 14 bits a prune at every check while the table is full packs the
    // concatenation about as small as the files; waiting for two worsening
    // checks costs it 0.1-1.2 points, as a table that learned one file meets
    // the next.
    {{true, 14, 0, 0, 1000, 1}, 16 * kMiB, false, false},  // -2
    {{true, 15, 0, 0, 1000, 1}, 16 * kMiB, false, false},  // -3
    {{true, 16, 0, 0, 1000, 1}, 16 * kMiB, false, false},  // -4
    {{true, 17, 0, 0, 1000, 1}, 16 * kMiB, false, false},  // -5
    // The widest table that still restores as fast as gzip -d: a 19-bit one
    // no longer stays in the caches, and restores at 0.8-0.9 times its speed.
    {{true, 18, 0, 0, 1000, 1}, 16 * kMiB, false, false},  // -6
    // Looking one string ahead: 0.9 points smaller, at a third of -6's speed;
    // with it, waiting for two worsening checks packs the files 0.1 smaller.
    {{true, 18, 0, 0, 1000, 0}, 16 * kMiB, true, false},  // -7
    // 19 bits and 32 MiB blocks, which keep nci (33.6 MB) nearly whole.
    {{true, 19, 0, 0, 1000, 0}, 32 * kMiB, true, false},  // -8
    {{true, 19, 0, 0, 1000, 0}, 32 * kMiB, true, true},   // -9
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
