/*
 * Holds the command line help as one block of text and writes it to the stream the caller picks.
 */
#include "app/usage.h"

namespace alzw {

// The text repeats facts kept elsewhere, so they must be changed together: the bracketed values
// 12, 0, 0, 10, 0 match default_settings() after its adaptive entry, and the range 9 to 16 matches
// the message in check_values().
void print_usage(std::FILE* out) {
  // The adjacent literals join into one string, so each line needs its own \n, and a literal
  // without one, as after keep_width, continues on the next. fputs adds no newline and treats % as
  // plain text.
  std::fputs(
      "usage: alzw [--trace FILE] c|d TAK|NIE max_width keep_threshold keep_width "
      "check_interval\n"
      "            trigger_level input output\n"
      "       alzw --help | -h | --version\n"
      "\n"
      "Compresses one file with LZW coding (c), or restores it (d). All nine arguments are\n"
      "needed; the values in brackets are the defaults, a sound place to start.\n"
      "\n"
      "  c | d           c packs input into output; d restores output from the packed input\n"
      "  TAK | NIE       adaptive mode on or off; any other word means on (TAK)\n"
      "  max_width       largest code width, 9 to 16 bits; wider suits larger files (12)\n"
      "  keep_threshold  a prune keeps the strings used more than this many times (0)\n"
      "  keep_width      a prune stops once new codes pass 2^keep_width; 0 = max_width (0)\n"
      "  check_interval  the ratio is checked at the first code, then every this many (10)\n"
      "  trigger_level   a prune is tried when the worsening score falls below this (0)\n"
      "  input, output   file paths; - is standard input or standard output\n"
      "  --trace FILE    write every progress check to FILE as CSV (- = standard output)\n"
      "\n"
      "A compress run prints the input path, the settings and the space saved; when the\n"
      "output is -, that line and every message go to standard error.\n"
      "\n"
      "examples:\n"
      "  alzw c TAK 12 0 0 10 0 book.txt book.alzw\n"
      "  alzw d TAK 12 0 0 10 0 book.alzw book.txt\n"
      "  tar cf - dir | alzw c NIE 16 0 0 10 0 - - > dir.tar.alzw\n"
      "\n"
      "A packed file stores no settings: decompress it with exactly the settings that\n"
      "compressed it.\n",
      out);
}

}  // namespace alzw
