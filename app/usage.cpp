#include "app/usage.h"

namespace alzw {

void print_usage(std::FILE* out) {
  std::fputs(
      "usage: alzw c|d TAK|NIE max_width keep_threshold keep_width check_interval trigger_level "
      "input output\n"
      "\n"
      "  c | d           compress input into output, or restore it\n"
      "  TAK | NIE       adaptive mode on (prunes the table) or off\n"
      "  max_width       largest code width, 9 to 16 bits (12)\n"
      "  keep_threshold  a prune keeps strings used more often than this (0)\n"
      "  keep_width      a prune stops once new codes pass 2^keep_width; 0 = max_width (0)\n"
      "  check_interval  the ratio is checked every this many codes (10)\n"
      "  trigger_level   a prune is tried when the worsening score falls below this (0)\n"
      "\n"
      "example: alzw c TAK 12 0 0 10 0 book.txt book.alzw\n"
      "         alzw d TAK 12 0 0 10 0 book.alzw book.txt\n"
      "A packed file stores no settings: restore it with the settings it was made with.\n",
      out);
}

}  // namespace alzw
