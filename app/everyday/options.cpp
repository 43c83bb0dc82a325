#include "app/everyday/options.h"

#include <getopt.h>
#include <strings.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/thread_count.h"

namespace alzw {

namespace {

// Codes for options without a letter start at 256, above every character, so they cannot collide
// with a short option, with '?' or with the code 1 that marks a file name.
enum LongOnly {
  kRemove = 256,
  kSettings,
  kBlockSize,
  kAuto,
  kNoContentSize,
  kMemory,
  kFast,
  kBest,
  kLookahead
};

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
    {"no-content-size", no_argument, nullptr, kNoContentSize},
    {"recursive", no_argument, nullptr, 'r'},
    {"memory", required_argument, nullptr, kMemory},
    {"fast", no_argument, nullptr, kFast},
    {"best", no_argument, nullptr, kBest},
    {"lookahead", no_argument, nullptr, kLookahead},
    {nullptr, 0, nullptr, 0},
};
// The short options, the level digits -kMinLevel .. -kMaxLevel last.
constexpr char kLetterOptions[] = "cdfhklo:qrS:tT:vV";
static_assert(kMinLevel >= 1 && kMaxLevel <= 9, "each level is one digit");
constexpr auto kShortOptions = [] {
  std::array<char, sizeof kLetterOptions + kMaxLevel - kMinLevel + 1> all{};
  std::size_t n = 0;
  for (const char* p = kLetterOptions; *p != '\0'; ++p) all[n++] = *p;
  for (int level = kMinLevel; level <= kMaxLevel; ++level) {
    all[n++] = static_cast<char>('0' + level);
  }
  return all;
}();

bool is_level_digit(int c) {
  return c >= '0' + kMinLevel && c <= '0' + kMaxLevel;
}

// A whole decimal number in [low, high], nothing before or after it.
bool parse_number(const std::string& text, long long low, long long high, long long& value) {
  // Twenty characters hold the longest 64-bit value with its sign, and leading zeros count towards
  // them.
  if (text.empty() || text.size() > 20) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a stale error would refuse
  // a good number. It also skips leading white space, hence the isspace test below.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0])) &&
         value >= low && value <= high;
}

// "65536", "64K", "16M", "1G": bytes, low .. high.
bool parse_size(const std::string& text, std::uint64_t low, std::uint64_t high,
                std::uint64_t& size) {
  std::string digits = text;
  long long unit = 1;
  const char last = digits.empty() ? '\0' : static_cast<char>(std::toupper(digits.back()));
  if (last == 'K') unit = 1LL << 10;
  if (last == 'M') unit = 1LL << 20;
  if (last == 'G') unit = 1LL << 30;
  // A lone "K" leaves no digits, which parse_number refuses.
  if (unit != 1) digits.pop_back();
  long long value = 0;
  // Dividing the bound by the unit keeps the product below from overflowing. With high at 2^50,
  // "G" allows at most 1048576; with a high under 1G, the bound for "G" is 0 and "1G" fails here.
  if (!parse_number(digits, 0, static_cast<long long>(high / static_cast<std::uint64_t>(unit)),
                    value)) {
    return false;
  }
  // "16M" arrives as 16 times 1048576, which is 16777216 bytes.
  const auto bytes = static_cast<std::uint64_t>(value) * static_cast<std::uint64_t>(unit);
  if (bytes < low || bytes > high) return false;
  size = bytes;
  return true;
}

// The words of `text` between runs of white space (as the C locale's
// isspace tells it), without a stream: streams would bring the whole locale
// machinery into the program, a quarter of a MiB resident from its start.
void split_words(const std::string& text, std::vector<std::string>& words) {
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // White space at the end of the text stops here, so it adds no empty word.
    if (at == text.size()) return;
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

}  // namespace

bool parse_settings_text(const std::string& text, Settings& settings) {
  std::vector<std::string> words;
  split_words(text, words);
  if (words.size() != 6) return false;
  // Filled apart from the caller's settings, which stay as they were when any word is refused.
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
  // Each range fits the field its number is cast to below, so the casts keep the value. The zero
  // test on v[3] comes after the call that fills it; a check interval of 0 is refused, while a
  // negative one passes.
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

// The order must match the words parse_settings_text reads: "TAK 16 0 0 10 0" is adaptive, width
// 16, threshold 0, keep width 0, interval 10, trigger level 0.
std::string settings_text(const Settings& s) {
  return std::string(s.adaptive ? "TAK " : "NIE ") + std::to_string(s.max_width) + " " +
         std::to_string(s.keep_threshold) + " " + std::to_string(s.keep_width) + " " +
         std::to_string(s.check_interval) + " " + std::to_string(s.trigger_level);
}

namespace {

// What the option words set beyond EverydayOptions, over the variable and
// the command line both, so that either may give what the other overrides.
struct OptionWords {
  bool explicit_settings = false;
  bool explicit_block = false;
  // --auto and --lookahead stand beside a level, given before or after it.
  bool auto_given = false;
  bool lookahead_given = false;
  Settings settings;
  std::uint32_t block_size = 0;
};

// The option as the user typed it: "--block-size" (up to any '='), or "-T"
// however it was grouped.
std::string typed_name(const char* word, int c) {
  // "--block-size=3" gives "--block-size", and a T inside "-qT999" gives "-T". Codes from 256 up
  // come only from long options, so they do not reach the cast.
  if (std::strncmp(word, "--", 2) == 0) return std::string(word, std::strcspn(word, "="));
  return std::string("-") + static_cast<char>(c);
}

// Why getopt_long refused `word`, which holds the refused option.
std::string refusal(const char* word) {
  if (std::strncmp(word, "--", 2) == 0) {
    for (const option* o = kLongOptions; optopt != 0 && o->name != nullptr; ++o) {
      if (o->val != optopt) continue;
      return std::string(word) + (o->has_arg == required_argument ? ": option needs a value"
                                                                  : ": option takes no value");
    }
    return std::string(word) + ": unknown option";
  }
  const bool known = optopt != 0 && std::strchr(kShortOptions.data(), optopt) != nullptr;
  return std::string(word) + (known ? ": option needs a value" : ": unknown option");
}

// Parses argv[1 ..] into `options` and `words`, each option where it stands
// (so that the word an error is in is known); the names that are not
// options are files, which `files_allowed` false refuses.
Parsed parse_words(int argc, char** argv, bool files_allowed, EverydayOptions& options,
                   OptionWords& words, std::string& error) {
  // "-": the names come back in their places, as code 1, with no reordering.
  const std::string in_order = std::string("-") + kShortOptions.data();
  opterr = 0;
  optind = 0;  // a fresh scan, also after an earlier one
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, in_order.c_str(), kLongOptions, nullptr);
    if (c == -1) break;
    const char* word = argv[at];
    switch (c) {
      case 1:
        if (!files_allowed) {
          error = std::string("'") + optarg + "': only options may be given here";
          return Parsed::usage_error;
        }
        options.files.emplace_back(optarg);
        break;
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
      case 'r':
        options.recursive = true;
        break;
      case 'S':
        options.suffix = optarg;
        if (options.suffix.empty() || options.suffix.find('/') != std::string::npos) {
          error = typed_name(word, c) + " '" + options.suffix +
                  "': a suffix must be non-empty and hold no '/'";
          return Parsed::usage_error;
        }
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
        if (!parse_settings_text(optarg, words.settings)) {
          error = typed_name(word, c) + " '" + optarg +
                  "': expected TAK|NIE max_width keep_threshold keep_width check_interval "
                  "trigger_level, as in \"TAK 16 0 0 10 0\"";
          return Parsed::usage_error;
        }
        words.explicit_settings = true;
        break;
      case 'T': {
        long long threads = 0;
        if (!parse_number(optarg, 0, kMostThreadsAccepted, threads)) {
          error = typed_name(word, c) + " '" + optarg + "': expected 0 (every core) to " +
                  std::to_string(kMostThreadsAccepted) + " threads";
          return Parsed::usage_error;
        }
        options.threads = static_cast<unsigned>(threads);
        break;
      }
      case kAuto:
        words.auto_given = true;
        break;
      case kLookahead:
        words.lookahead_given = true;
        break;
      case kNoContentSize:
        options.content_size = false;
        break;
      case kBlockSize: {
        std::uint64_t size = 0;
        if (!parse_size(optarg, kMinBlockSize, kMaxBlockSize, size)) {
          error = typed_name(word, c) + " '" + optarg + "': expected 4K to 256M bytes";
          return Parsed::usage_error;
        }
        words.block_size = static_cast<std::uint32_t>(size);
        words.explicit_block = true;
        break;
      }
      case kMemory:
        if (!parse_size(optarg, 0, std::uint64_t{1} << 50, options.memory_limit)) {
          error = typed_name(word, c) + " '" + optarg +
                  "': expected a size such as 512M or 2G (0: no limit)";
          return Parsed::usage_error;
        }
        options.memory_given = true;
        break;
      case '?':
        error = refusal(word);
        return Parsed::usage_error;
      default: {
        const int level_word = c == kFast ? '0' + kMinLevel : c == kBest ? '0' + kMaxLevel : c;
        if (is_level_digit(level_word)) {
          const FrameOptions level = level_options(level_word - '0');
          options.frame = level.header;
          options.auto_settings = level.auto_settings;
          options.lookahead = level.lookahead;
        }
        break;
      }
    }
  }
  // After "--", every word is a name.
  for (int i = optind; i < argc; ++i) {
    if (!files_allowed) {
      error = std::string("'") + argv[i] + "': only options may be given here";
      return Parsed::usage_error;
    }
    options.files.emplace_back(argv[i]);
  }
  return Parsed::run;
}

// The words of the options variable: split at white space, where quotes
// ('...' or "...") keep a value such as --settings "TAK 12 0 0 10 0"
// whole. False for a quote left open.
bool split_words(const char* text, std::vector<std::string>& words) {
  // Quotes are dropped and may open inside a word: a"b c"d is the one word ab cd. The other kind
  // of quote is plain text within a quoted part, and a backslash has no special meaning.
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (quote != 0) {
      if (*p == quote) {
        quote = 0;
      } else {
        word += *p;
      }
    } else if (*p == '\'' || *p == '"') {
      quote = *p;
      // Set at the opening quote, so that '' still counts as a word, though an empty one.
      in_word = true;
    } else if (std::isspace(static_cast<unsigned char>(*p))) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += *p;
      in_word = true;
    }
  }
  // The last word has no white space after it to push it.
  if (in_word) words.push_back(word);
  return quote == 0;
}

// The options of the variable, parsed as the command line's are.
Parsed parse_variable(const char* text, EverydayOptions& options, OptionWords& words,
                      std::string& error) {
  std::vector<std::string> split;
  if (!split_words(text, split)) {
    error = std::string(kOptionsVariable) + ": a quote is not closed";
    return Parsed::usage_error;
  }
  // These pointers lead into `split` and `program`, so neither may change until parse_words
  // returns. It copies the values it keeps into strings, so nothing points here afterwards.
  std::vector<char*> argv;
  std::string program = "alzw";
  // The scan starts at index 1, so a program name must fill index 0.
  argv.push_back(program.data());
  for (std::string& w : split) argv.push_back(w.data());
  // Ends the array as main's argv ends; the count passed on leaves it out.
  argv.push_back(nullptr);
  const Parsed parsed =
      parse_words(static_cast<int>(argv.size() - 1), argv.data(), false, options, words, error);
  if (parsed == Parsed::usage_error) error = std::string(kOptionsVariable) + ": " + error;
  return parsed;
}

}  // namespace

Parsed parse_everyday_options(int argc, char** argv, EverydayOptions& options, std::string& error) {
  options.frame = level_options(kDefaultLevel).header;
  OptionWords words;
  if (const char* variable = std::getenv(kOptionsVariable); variable != nullptr) {
    const Parsed parsed = parse_variable(variable, options, words, error);
    if (parsed != Parsed::run) return parsed;
  }
  const Parsed parsed = parse_words(argc, argv, true, options, words, error);
  if (parsed != Parsed::run) return parsed;
  if (words.auto_given) options.auto_settings = true;
  if (words.lookahead_given) options.lookahead = true;
  // Explicit settings are one fixed choice, so they end any --auto.
  if (words.explicit_settings) {
    options.frame.settings = words.settings;
    options.auto_settings = false;
  }
  if (words.explicit_block) options.frame.block_size = words.block_size;
  if (options.files.empty()) options.files.emplace_back("-");
  if (!options.output.empty() && (options.files.size() > 1 || options.recursive)) {
    error = options.recursive ? "-o names the output of one input, not of a walk (-r)"
                              : "-o names the output of one input only";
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
  // The levels as the first and the last, as the usage text spells them.
  for (const char* p = kShortOptions.data(); *p != '\0'; ++p) {
    const bool inner_level = is_level_digit(*p) && *p != '0' + kMinLevel && *p != '0' + kMaxLevel;
    if (*p != ':' && !inner_level) names.push_back(std::string("-") + *p);
  }
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    names.push_back(std::string("--") + o->name);
  }
  return names;
}

}  // namespace alzw
