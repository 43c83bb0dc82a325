#pragma once

#include <string>

namespace alzw {

// Prints "alzw: NAME: reason" to standard error, the form of every message
// about a file.
void say(const std::string& name, const std::string& reason);

// The same with the reason "what: " and the text of `error_number`.
void say_errno(const std::string& name, const char* what, int error_number);

}  // namespace alzw
