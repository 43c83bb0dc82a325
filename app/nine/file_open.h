#pragma once

#include <sys/stat.h>

#include "app/file_pump.h"
#include "app/output_file.h"

namespace alzw {

struct TraceFile;

// What the output of a run carries: packed data is never written to a
// terminal, where it would only garble the screen.
enum class OutputKind { plain, packed };

// The files of a run. Every check is made on open descriptors, and nothing is
// created, truncated or written until all of them have passed: the trace is
// opened without truncating it, the input is opened, the trace is compared
// with the input and with whatever the output name holds, then the input is
// checked and the output opened (written aside; see OutputFile).
struct RunFiles {
  std::FILE* console = stdout;  // where the messages go
  FileReader input;             // no descriptor when it could not be opened
  struct stat input_identity {};
  bool input_opened = false;
  OutputFile output;
  FileWriter writer;  // the output's, once opened

  // Opens the trace (when `trace` is given) and the input. Prints the trace's
  // messages ("Fatal error opening trace file.\n", "Fatal error: the trace
  // file is the input or the output.\n") and returns 1 when the trace cannot
  // be used; a failed input is reported by open_output.
  int open_input(const char* input_path, const char* output_path, TraceFile* trace);

  // Reports a failed input ("Fatal error opening files.\n", "Fatal error
  // reading input file.\n" for a directory) or opens the output ("Fatal
  // error: input and output are the same file.\n", "Fatal error opening
  // files.\n", "Fatal error: will not write packed data to a terminal.\n").
  // Returns 0, or 1 after the message.
  int open_output(const char* output_path, OutputKind kind);

  // The permission bits of the output: those of a regular input, else the
  // usual ones for a new file.
  mode_t output_mode() const;

  // Gives the input and the output their pieces; false when out of memory.
  bool allocate_pieces();
};

}  // namespace alzw
