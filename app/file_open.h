#pragma once

#include <cstdio>
#include <string>

namespace alzw {

// Owns one FILE*; closes it when it goes out of scope. close() reports
// whether the close succeeded, so that a failed final write is not lost.
struct FileHandle {
  std::FILE* file = nullptr;
  bool owned = true;  // false for the process's standard streams

  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  // Returns 0, or non-zero when closing (and so the last flush) failed. A
  // standard stream is only flushed: the process still owns it.
  int close();
};

// The path "-" names standard input (as an input) or standard output (as an
// output), as shell tools expect.
bool is_standard_stream(const char* path);

// What the output of a run carries: packed data is never written to a
// terminal, where it would only garble the screen.
enum class OutputKind { plain, packed };

// The two files of a run: the input is opened first, and the output is
// created or truncated only once the input is open, is readable and is not
// the same file as the output.
struct RunFiles {
  std::FILE* console = stdout;  // where the messages go
  FileHandle input;
  FileHandle output;
  std::string output_path;
  bool output_is_regular = false;  // only a regular file this run created is ever removed

  // Opens both files; on failure prints the message ("Fatal error opening
  // files.\n", "Fatal error: input and output are the same file.\n", "Fatal
  // error reading input file.\n" or "Fatal error: will not write packed data
  // to a terminal.\n") and returns 1, touching no file.
  int open(const char* input_path, const char* output_path, OutputKind kind);

  // Closes the output and removes it: a compress run that failed leaves no
  // half-written packed file behind. Standard output cannot be taken back.
  void discard_output();
};

}  // namespace alzw
