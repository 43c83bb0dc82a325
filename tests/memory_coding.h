#pragma once

// Both coders run over memory through the library: what the tests and the
// fuzz targets share. No test framework here, so the fuzz targets link it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/code_stream.h"
#include "table/coders.h"
#include "table/string_table.h"

namespace alzw::test {

using Bytes = std::vector<std::uint8_t>;

// Settings of one coding, as numbers (adaptive 1/0 first).
struct Settings {
  int adaptive = 0;
  int max_width = 12;
  std::uint32_t keep_threshold = 0;
  std::int32_t keep_width = 0;
  std::int32_t check_interval = 10;
  std::int32_t trigger_level = 0;
};

// StringTable::setup with these settings; returns what setup returns.
int set_up(StringTable& table, const Settings& settings);

struct MemoryOutcome {
  Bytes output;           // packed bytes, or plain bytes
  std::string console;    // what the coder printed
  int encode_status = 0;  // what encode returned
  DecodeStatus decode_status = DecodeStatus::done;
  std::uint64_t plain_bits = 0;
  std::uint64_t packed_bits = 0;
  bool written = true;  // the output flushed without an error
};

// Runs encode, or decode, over `size` bytes at `data` with a table already
// set up (or built by hand), calling `observer` at every working check.
MemoryOutcome encode_in_memory(const std::uint8_t* data, std::size_t size, StringTable& table,
                               CheckObserver observer = {});
MemoryOutcome decode_in_memory(const std::uint8_t* data, std::size_t size, StringTable& table,
                               CheckObserver observer = {});

}  // namespace alzw::test
