#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alzw/alzw.h"

namespace alzw {

// What the front end was asked to do with its files.
enum class FrontMode { compress, decompress, test, list };

struct EverydayOptions {
  FrontMode mode = FrontMode::compress;
  bool to_stdout = false;     // -c
  bool remove_input = false;  // --rm (-k, the default, keeps it)
  bool force = false;         // -f
  bool recursive = false;     // -r: directories among the files are walked
  int verbosity = 1;          // 0 with -q, 2 with -v
  std::string output;         // -o FILE, for one input
  std::string suffix = ".alzw";
  FrameHeader frame;           // from the level, --settings and --block-size
  unsigned threads = 0;        // -T N; 0: every core this process may use
  bool auto_settings = false;  // --auto (and -9): each block keeps its smallest candidate
  bool lookahead = false;      // --lookahead (and -7, -8, -9): the encoder looks one string ahead
  bool content_size = true;    // a regular file's size goes into the header
  // --memory: restoring's limit and compressing's budget, 0 none
  std::uint64_t memory_limit = kDefaultMemoryLimit;
  bool memory_given = false;       // compressing's budget is default_memory_budget() without it
  std::vector<std::string> files;  // "-" is standard input; none means "-"
};

enum class Parsed { run, help, version, usage_error };

// The smallest --block-size: a block's 14-byte header is 0.34% of it, and
// restarting the coders costs well under a twentieth of coding it.
inline constexpr std::uint32_t kMinBlockSize = 4096;

// "TAK 16 0 0 10 0": the six settings as the nine-argument form writes them,
// but strictly: TAK or NIE (either case), whole numbers in range, nothing
// else. False for anything else.
bool parse_settings_text(const std::string& text, Settings& settings);

// The settings as parse_settings_text reads them.
std::string settings_text(const Settings& settings);

// The environment variable whose options come before the command line's.
inline constexpr const char kOptionsVariable[] = "ALZW_OPTIONS";

// Parses the options of kOptionsVariable, then the command line's, with
// getopt_long; a later option overrides an earlier one. On usage_error,
// `error` says why, quoting the option as typed (and naming the variable).
Parsed parse_everyday_options(int argc, char** argv, EverydayOptions& options, std::string& error);

// Every option, short and long, as the usage text spells it ("-d", "--rm").
std::vector<std::string> front_option_names();

}  // namespace alzw
