#include "app/file_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace alzw {

namespace {

// Two names for one file; only regular files count when one side is a
// standard stream, so that </dev/null >/dev/null or a terminal on both sides
// is not taken for the same file.
bool same_file(const struct stat& a, const struct stat& b, bool streams_involved) {
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  return !streams_involved || (S_ISREG(a.st_mode) && S_ISREG(b.st_mode));
}

}  // namespace

int FileHandle::close() {
  if (file == nullptr) return 0;
  std::FILE* f = file;
  file = nullptr;
  if (!owned) return std::fflush(f);
  return std::fclose(f);
}

bool is_standard_stream(const char* path) {
  return std::strcmp(path, "-") == 0;
}

int RunFiles::open(const char* input_path, const char* output_path_text, OutputKind kind) {
  // POSIX streams have no text mode, so stdin and stdout already pass every
  // byte unchanged, as "rb" and "wb" do for named files.
  const bool input_is_stream = is_standard_stream(input_path);
  const bool output_is_stream = is_standard_stream(output_path_text);
  if (input_is_stream) {
    input.file = stdin;
    input.owned = false;
  } else {
    input.file = std::fopen(input_path, "rb");
  }
  if (input.file == nullptr) {
    std::fprintf(console, "Fatal error opening files.\n");
    return 1;
  }
  struct stat in_stat {};
  if (fstat(fileno(input.file), &in_stat) != 0 || S_ISDIR(in_stat.st_mode)) {
    // Reading a directory fails; say so before any output exists.
    std::fprintf(console, "Fatal error reading input file.\n");
    return 1;
  }

  // "- file <file" and "file - >>file" name one file as surely as two paths do.
  struct stat out_stat {};
  const int found =
      output_is_stream ? fstat(fileno(stdout), &out_stat) : stat(output_path_text, &out_stat);
  if (found == 0 && same_file(in_stat, out_stat, input_is_stream || output_is_stream)) {
    std::fprintf(console, "Fatal error: input and output are the same file.\n");
    return 1;
  }

  if (output_is_stream) {
    if (kind == OutputKind::packed && isatty(fileno(stdout))) {
      std::fprintf(console, "Fatal error: will not write packed data to a terminal.\n");
      return 1;
    }
    output.file = stdout;
    output.owned = false;
    return 0;
  }
  output.file = std::fopen(output_path_text, "wb");
  if (output.file == nullptr) {
    std::fprintf(console, "Fatal error opening files.\n");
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
