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

  // Returns 0, or non-zero when closing (and so the last flush) failed.
  int close();
};

// The two files of a run: the input is opened first, and the output is
// created or truncated only once the input is open, is readable and is not
// the same file as the output.
struct RunFiles {
  FileHandle input;
  FileHandle output;
  std::string output_path;
  bool output_is_regular = false;  // only a regular file is ever removed

  // Opens both files; on failure prints the message ("Fatal error opening
  // files.\n", "Fatal error: input and output are the same file.\n" or
  // "Fatal error reading input file.\n") and returns 1, touching no file.
  int open(const char* input_path, const char* output_path);

  // Closes the output and removes it: a compress run that failed leaves no
  // half-written packed file behind.
  void discard_output();
};

}  // namespace alzw
