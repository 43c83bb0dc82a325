#include "app/file_open.h"

#include <sys/stat.h>

#include <cstdio>

#include "stream/console.h"

namespace alzw {

int FileHandle::close() {
  if (file == nullptr) return 0;
  std::FILE* f = file;
  file = nullptr;
  if (!owned) return std::fflush(f);
  return std::fclose(f);
}

int RunFiles::open(const char* input_path, const char* output_path_text) {
  input.file = std::fopen(input_path, "rb");
  if (input.file == nullptr) {
    std::fprintf(console(), "Fatal error opening files.\n");
    return 1;
  }
  struct stat in_stat {};
  if (fstat(fileno(input.file), &in_stat) != 0 || S_ISDIR(in_stat.st_mode)) {
    // Reading a directory fails; say so before any output exists.
    std::fprintf(console(), "Fatal error reading input file.\n");
    return 1;
  }
  struct stat out_stat {};
  if (stat(output_path_text, &out_stat) == 0 && out_stat.st_dev == in_stat.st_dev &&
      out_stat.st_ino == in_stat.st_ino) {
    std::fprintf(console(), "Fatal error: input and output are the same file.\n");
    return 1;
  }
  output.file = std::fopen(output_path_text, "wb");
  if (output.file == nullptr) {
    std::fprintf(console(), "Fatal error opening files.\n");
    return 1;
  }
  output_path = output_path_text;
  struct stat created {};
  output_is_regular = fstat(fileno(output.file), &created) == 0 && S_ISREG(created.st_mode);
  return 0;
}

void RunFiles::discard_output() {
  output.close();
  if (output_is_regular) std::remove(output_path.c_str());
  output_is_regular = false;
}

}  // namespace alzw
