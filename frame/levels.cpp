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

}  // namespace

Settings level_settings(int level) {
  // Measured over Silesia and the corpus (doc/BENCHMARKS.md). Every level
  // prunes: without it a 16 MiB block's table learns its first few hundred
  // kilobytes and nothing after. From 12 bits checked every 1000 codes each
  // level beats compress -b12 on every Silesia file, from 16 bits compress
  // -b16; wider tables learn more, and checks every 1000 codes prune less
  // often where a prune costs more.
  switch (level) {
    case 1:
      return make(true, 12, 1000);
    case 2:
      return make(true, 14, 1000);
    case 3:
      return make(true, 16, 1000);
    case 4:
      return make(true, 16, 100);
    case 5:
      return make(true, 17, 100);
    case 6:
      return make(true, 18, 1000);
    case 7:
    case 8:
    case 9:
      return make(true, 20, 1000);
    default:
      // No coder takes a width of 0: a level that does not exist is refused
      // where it is used, never coded as some other level.
      return make(true, 0, 1000);
  }
}

FrameOptions level_options(int level) {
  FrameOptions options;
  options.header.settings = level_settings(level);
  if (level < kMinLevel || level > kMaxLevel) {
    // Refused also once the caller puts settings of its own in the header.
    options.header.block_size = 0;
    return options;
  }
  // A 20-bit table still learns past 16 MiB.
  if (level >= 7) options.header.block_size = 32u << 20;
  // -8 looks one string ahead (0.7 points smaller over Silesia, twice the
  // time), and -9 also chooses each block's settings among the candidates.
  options.lookahead = level >= 8;
  options.auto_settings = level == 9;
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
