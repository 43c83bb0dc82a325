#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alzw/alzw.h"
#include "app/everyday/frame_files.h"

namespace alzw {

// What -l prints: a heading before the first file, a row a file, with -v
// the size its header records and a row a block, and the totals of several.
struct Listing {
  bool heading = false;
  std::uint64_t files = 0;
  std::uint64_t blocks = 0;
  std::uint64_t stored_blocks = 0;
  std::uint64_t plain = 0;
  std::uint64_t packed = 0;

  // Prints the rows of the file `shown` whose listing is `run`, with
  // `blocks` (given only for -v) and counts it.
  void print(const FrameRun& run, const std::vector<BlockInfo>& blocks, const std::string& shown,
             bool verbose);

  // Prints the totals line once more than one file was listed.
  void print_totals() const;

 private:
  // A .Z file's run counts no blocks.
  void add(const FrameRun& run);
};

}  // namespace alzw
