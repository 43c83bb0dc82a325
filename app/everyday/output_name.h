#pragma once

#include <string>

#include "app/everyday/options.h"

namespace alzw {

// Whether `name` ends with `suffix` and holds more than it.
bool ends_with(const std::string& name, const std::string& suffix);

// How messages name an output: "(stdout)" for standard output ("-").
std::string shown_output(const std::string& output_name);

// The name of the output of `input_name` ("-" for standard input), as
// `options` ask: "-" for standard output, -o's name, or the input's name
// with the suffix added (packing) or taken off (restoring: the frame's
// suffix, or .Z); empty when the run writes none (-t, -l). False, after the
// message naming the input as `shown`, for a name that cannot get one.
bool name_output(const EverydayOptions& options, const std::string& input_name,
                 const std::string& shown, std::string& output_name);

}  // namespace alzw
