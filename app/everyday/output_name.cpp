#include "app/everyday/output_name.h"

#include "app/everyday/say.h"

namespace alzw {

namespace {

// The name compress gives its files; restoring strips it as it does the
// frame's suffix, whatever -S says.
const std::string kZSuffix = ".Z";

}  // namespace

bool ends_with(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string shown_output(const std::string& output_name) {
  return output_name == "-" ? "(stdout)" : output_name;
}

bool name_output(const EverydayOptions& options, const std::string& input_name,
                 const std::string& shown, std::string& output_name) {
  const bool writes = options.mode == FrontMode::compress || options.mode == FrontMode::decompress;
  if (!writes) return true;
  if (options.to_stdout) {
    output_name.assign(1, '-');
  } else if (!options.output.empty()) {
    output_name = options.output;
  } else if (input_name == "-") {
    output_name.assign(1, '-');
  } else if (options.mode == FrontMode::compress) {
    if (ends_with(input_name, options.suffix)) {
      say(shown, "already has the " + options.suffix + " suffix; not packed again");
      return false;
    }
    output_name = input_name + options.suffix;
  } else {
    std::size_t suffix_size = options.suffix.size();
    if (!ends_with(input_name, options.suffix)) {
      if (!ends_with(input_name, kZSuffix)) {
        say(shown, "has no " + options.suffix + " suffix; name the output with -o or use -c");
        return false;
      }
      suffix_size = kZSuffix.size();
    }
    output_name = input_name.substr(0, input_name.size() - suffix_size);
  }
  return true;
}

}  // namespace alzw
