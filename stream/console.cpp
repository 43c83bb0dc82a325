/*
 * Keeps one process-wide stream for messages; while it is null, stdout serves.
 */
#include "stream/console.h"

namespace alzw {

namespace {
std::FILE* console_out = nullptr;
}

std::FILE* console() {
  return console_out != nullptr ? console_out : stdout;
}

void set_console(std::FILE* out) {
  console_out = out;
}

}  // namespace alzw
