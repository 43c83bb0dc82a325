#pragma once

#include <cstdio>

namespace alzw {

// Which form a command line is, told by its words alone.
enum class Form { nine_arguments, mistyped_nine_arguments, everyday };

// A command line as the nine-argument form reads it: `[--trace FILE]
// [--trace-every N] [--threads N] c|d TAK|NIE max_width keep_threshold
// keep_width check_interval trigger_level input output`, the options before
// the mode word in any order.
struct CommandLine {
  Form form = Form::everyday;
  const char* trace_path = nullptr;
  const char* every_word = nullptr;
  const char* threads_word = nullptr;
  bool option_slip = false;  // an option given twice or without its value
  char** words = nullptr;    // the words after the options, from the mode word
  int word_count = 0;
};

// Reads the options and tells the form: the one home of the rule. The
// nine-argument form is taken when
//   - a --trace or --trace-every is among the options (the everyday form has
//     neither), or
//   - the first word after them (or the value of the last --threads, its
//     count left out) is `c` or `d`, and it is alone, or the second is `TAK`
//     or `NIE`, or the third and, when there is one, the sixth hold a number
//     (see reads_as_number). Those two are max_width and check_interval,
//     which no run can do without, so every line that can run is this form;
//     shorter than nine words, such a line gets its usage text.
// Nine or more words after the options with `TAK` or `NIE` second are this
// form with a slip in its mode word (`C`, `x`), refused whole: as file names
// they would pack the settings' numbers. Any other line is file names, so
// that `alzw *` packs whatever the folder holds.
CommandLine read_command_line(int argc, char** argv);

// The nine-argument program over `line` (its form nine_arguments). Returns
// the exit status: 0, 1 after a "Fatal error" message, 2 after the usage
// text or the warning of a packed file with bytes after its end. `console` is
// where the messages go; it becomes standard error when standard output
// carries the data or the trace.
int run_nine_arguments(const CommandLine& line, std::FILE*& console);

}  // namespace alzw
