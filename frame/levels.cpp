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
  // Measured over Silesia and the corpus (doc/BENCHMARKS.md): the width gives
  // most of the ratio; the adaptive mode's checks every 100 codes pack as
  // well as every 10 and cost less time. Past -6 only the blocks grow.
  switch (level) {
    case 1:
      return make(false, 12, 10);
    case 2:
      return make(false, 14, 10);
    case 3:
      return make(false, 16, 10);
    case 4:
      return make(true, 14, 100);
    case 5:
      return make(true, 15, 100);
    default:
      return make(true, 16, 100);
  }
}

FrameOptions level_options(int level) {
  FrameOptions options;
  options.header.settings = level_settings(level);
  if (level == 7) options.header.block_size = 32u << 20;
  if (level == 8) options.header.block_size = 64u << 20;
  // -9 chooses the settings of each block; 16 MiB blocks keep every core at
  // work and let each part of a file have its own choice.
  options.auto_settings = level == 9;
  return options;
}

std::vector<Settings> auto_candidates() {
  std::vector<Settings> list;
  // The default level's settings first: where nothing packs smaller, a
  // block needs no settings of its own.
  list.push_back(level_settings(kDefaultLevel));
  // Checked more often, the adaptive mode wins a little on some blocks
  // (silesia/osdb and xml: -0.2 % and -0.06 % at every code).
  list.push_back(make(true, 16, 10));
  list.push_back(make(true, 16, 1));
  for (int width = 12; width <= 16; ++width) list.push_back(make(false, width, 10));
  list.push_back(make(true, 14, 100));
  Settings twelve = make(true, 12, 100);
  twelve.trigger_level = 1;
  list.push_back(twelve);
  return list;
}

}  // namespace alzw
