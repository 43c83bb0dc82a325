#include "app/everyday/options.h"

#include <getopt.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/thread_count.h"

namespace alzw {

namespace {

enum LongOnly { kRemove = 256, kSettings, kBlockSize, kAuto, kFast, kBest };

const option kLongOptions[] = {
    {"stdout", no_argument, nullptr, 'c'},
    {"decompress", no_argument, nullptr, 'd'},
    {"force", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {"keep", no_argument, nullptr, 'k'},
    {"list", no_argument, nullptr, 'l'},
    {"output", required_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"suffix", required_argument, nullptr, 'S'},
    {"test", no_argument, nullptr, 't'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, 'V'},
    {"rm", no_argument, nullptr, kRemove},
    {"settings", required_argument, nullptr, kSettings},
    {"block-size", required_argument, nullptr, kBlockSize},
    {"threads", required_argument, nullptr, 'T'},
    {"auto", no_argument, nullptr, kAuto},
    {"fast", no_argument, nullptr, kFast},
    {"best", no_argument, nullptr, kBest},
    {nullptr, 0, nullptr, 0},
};
const char kShortOptions[] = "cdfhklo:qS:tT:vV123456789";

// A whole decimal number in [low, high], nothing before or after it.
bool parse_number(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty() || text.size() > 20) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0])) &&
         value >= low && value <= high;
}

// "65536", "64K", "16M": bytes, 1 .. kMaxBlockSize.
bool parse_block_size(const std::string& text, std::uint32_t& size) {
  std::string digits = text;
  long long unit = 1;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) unit = 1024;
  if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) digits.pop_back();
  long long value = 0;
  if (!parse_number(digits, 1, kMaxBlockSize, value) || value * unit > kMaxBlockSize) return false;
  size = static_cast<std::uint32_t>(value * unit);
  return true;
}

}  // namespace

bool parse_settings_text(const std::string& text, Settings& settings) {
  std::istringstream in(text);
  std::string word;
  std::vector<std::string> words;
  while (in >> word) words.push_back(word);
  if (words.size() != 6) return false;
  Settings s;
  if (strcasecmp(words[0].c_str(), "TAK") == 0) {
    s.adaptive = true;
  } else if (strcasecmp(words[0].c_str(), "NIE") == 0) {
    s.adaptive = false;
  } else {
    return false;
  }
  long long v[5];
  const long long int_min = -2147483648LL, int_max = 2147483647LL;
  if (!parse_number(words[1], kMinWidth, kMaxWidth, v[0]) ||
      !parse_number(words[2], 0, 4294967295LL, v[1]) ||
      !parse_number(words[3], int_min, int_max, v[2]) ||
      !parse_number(words[4], int_min, int_max, v[3]) || v[3] == 0 ||
      !parse_number(words[5], int_min, int_max, v[4])) {
    return false;
  }
  s.max_width = static_cast<int>(v[0]);
  s.keep_threshold = static_cast<std::uint32_t>(v[1]);
  s.keep_width = static_cast<std::int32_t>(v[2]);
  s.check_interval = static_cast<std::int32_t>(v[3]);
  s.trigger_level = static_cast<std::int32_t>(v[4]);
  settings = s;
  return true;
}

std::string settings_text(const Settings& s) {
  return std::string(s.adaptive ? "TAK " : "NIE ") + std::to_string(s.max_width) + " " +
         std::to_string(s.keep_threshold) + " " + std::to_string(s.keep_width) + " " +
         std::to_string(s.check_interval) + " " + std::to_string(s.trigger_level);
}

Parsed parse_everyday_options(int argc, char** argv, EverydayOptions& options, std::string& error) {
  options.frame = level_options(kDefaultLevel).header;
  bool explicit_settings = false;
  bool explicit_block = false;
  Settings settings;
  std::uint32_t block_size = 0;
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
    switch (c) {
      case 'c':
        options.to_stdout = true;
        break;
      case 'd':
        options.mode = FrontMode::decompress;
        break;
      case 'f':
        options.force = true;
        break;
      case 'h':
        return Parsed::help;
      case 'k':
        options.remove_input = false;
        break;
      case 'l':
        options.mode = FrontMode::list;
        break;
      case 'o':
        options.output = optarg;
        break;
      case 'q':
        options.verbosity = 0;
        break;
      case 'S':
        options.suffix = optarg;
        break;
      case 't':
        options.mode = FrontMode::test;
        break;
      case 'v':
        options.verbosity = 2;
        break;
      case 'V':
        return Parsed::version;
      case kRemove:
        options.remove_input = true;
        break;
      case kSettings:
        if (!parse_settings_text(optarg, settings)) {
          error = std::string("--settings '") + optarg +
                  "': expected TAK|NIE max_width keep_threshold keep_width check_interval "
                  "trigger_level, as in \"TAK 16 0 0 10 0\"";
          return Parsed::usage_error;
        }
        explicit_settings = true;
        break;
      case 'T': {
        long long threads = 0;
        if (!parse_number(optarg, 0, kMostThreads, threads)) {
          error = std::string("-T '") + optarg + "': expected 0 (every core) to " +
                  std::to_string(kMostThreads) + " threads";
          return Parsed::usage_error;
        }
        options.threads = static_cast<unsigned>(threads);
        break;
      }
      case kAuto:
        options.auto_settings = true;
        break;
      case kBlockSize:
        if (!parse_block_size(optarg, block_size)) {
          error = std::string("--block-size '") + optarg + "': expected 1 to 256M bytes";
          return Parsed::usage_error;
        }
        explicit_block = true;
        break;
      case '?':
        if (optopt != 0 && optopt < 256) {
          error = std::string("-") + static_cast<char>(optopt) +
                  (std::strchr(kShortOptions, optopt) != nullptr ? ": option needs a value"
                                                                 : ": unknown option");
        } else {
          error = std::string(argv[optind - 1]) + ": unknown option";
        }
        return Parsed::usage_error;
      default:
        if (c == kFast) c = '0' + kMinLevel;
        if (c == kBest) c = '0' + kMaxLevel;
        if (c >= '1' && c <= '9') {
          const FrameOptions level = level_options(c - '0');
          options.frame = level.header;
          options.auto_settings = level.auto_settings;
        }
        break;
    }
  }
  // Explicit settings are one fixed choice, so they end any --auto.
  if (explicit_settings) {
    options.frame.settings = settings;
    options.auto_settings = false;
  }
  if (explicit_block) options.frame.block_size = block_size;
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.files.empty()) options.files.emplace_back("-");
  if (options.suffix.empty() || options.suffix.find('/') != std::string::npos) {
    error = "-S '" + options.suffix + "': a suffix must be non-empty and hold no '/'";
    return Parsed::usage_error;
  }
  if (!options.output.empty() && options.files.size() > 1) {
    error = "-o names the output of one input only";
    return Parsed::usage_error;
  }
  if (options.output == "-") {
    options.output.clear();
    options.to_stdout = true;
  }
  return Parsed::run;
}

std::vector<std::string> front_option_names() {
  std::vector<std::string> names;
  for (const char* p = kShortOptions; *p != '\0'; ++p) {
    if (*p != ':' && !(*p >= '2' && *p <= '8')) names.push_back(std::string("-") + *p);
  }
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    names.push_back(std::string("--") + o->name);
  }
  return names;
}

}  // namespace alzw
