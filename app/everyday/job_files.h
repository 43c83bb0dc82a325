#pragma once

// The files of one FILE of the command line: its input opened and checked,
// its output opened and put in place, each refusal said as it is met.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "app/everyday/options.h"
#include "app/file_pump.h"
#include "app/output_file.h"

namespace alzw {

// The input of one FILE: its names, its reader and what fstat says of it.
struct FileInput {
  std::string name;   // "-" for standard input
  std::string shown;  // the name in messages
  FileReader reader;
  struct stat status {};
  bool regular = false;

  explicit FileInput(const std::string& input_name)
      : name(input_name), shown(input_name == "-" ? "(stdin)" : input_name) {}

  bool from_stdin() const { return name == "-"; }

  // The input's size when it is a regular file, else 0.
  std::uint64_t size() const;

  // False for a name of the temporary files' pattern: another run's output
  // being written, or what one left. Reading it would pack or restore a part
  // of a file under a name nobody asked for.
  bool name_accepted() const;

  // Opens the input. Refused: a directory, packed data from a terminal, and
  // without -f a named link or anything named but a regular file.
  bool open(const EverydayOptions& options);
};

// Opens the output `output_name` of `input`: refused when it exists (without
// -f or a yes on the terminal), is the input, or is a terminal for packed
// data.
bool open_output(const EverydayOptions& options, const FileInput& input,
                 const std::string& output_name, OutputFile& output);

// Puts a finished output in place; false after the message when that fails.
bool commit_output(OutputFile& output, const std::string& output_name);

}  // namespace alzw
