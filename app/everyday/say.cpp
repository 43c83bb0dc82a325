#include "app/everyday/say.h"

#include <cstdio>
#include <cstring>

namespace alzw {

void say(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "alzw: %s: %s\n", name.c_str(), reason.c_str());
}

void say_errno(const std::string& name, const char* what, int error_number) {
  say(name, std::string(what) + ": " + std::strerror(error_number));
}

}  // namespace alzw
