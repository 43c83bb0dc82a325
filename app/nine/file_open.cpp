#include "app/nine/file_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "app/nine/trace.h"
#include "app/standard_streams.h"

namespace alzw {

namespace {

// A run reads and writes its files this much at a time.
constexpr std::size_t kRunPiece = 1 << 17;

// What the output name holds right now, if anything.
bool output_identity(const char* output_path, struct stat& out) {
  if (is_standard_stream(output_path)) return fstat(STDOUT_FILENO, &out) == 0;
  return stat(output_path, &out) == 0;
}

}  // namespace

int RunFiles::open_input(const char* input_path, const char* output_path, TraceFile* trace) {
  if (trace != nullptr && trace->open() != 0) return 1;
  if (is_standard_stream(input_path)) {
    // A closed standard input holds no data; reading /dev/null in its place
    // would pack an empty file.
    if (!standard_descriptor_was_closed(STDIN_FILENO)) {
      input.file.fd = STDIN_FILENO;
      input.file.owned = false;
    }
  } else {
    input.file.fd = ::open(input_path, O_RDONLY);
  }
  input_opened = input.file.fd >= 0 && fstat(input.file.fd, &input_identity) == 0;
  if (trace == nullptr) return 0;

  struct stat named {};
  const bool clash = (trace->to_stdout && is_standard_stream(output_path)) ||
                     (input_opened && same_file(trace->identity, input_identity)) ||
                     (output_identity(output_path, named) && same_file(trace->identity, named));
  if (clash) {
    std::fprintf(console, "Fatal error: the trace file is the input or the output.\n");
    return 1;
  }
  return 0;
}

int RunFiles::open_output(const char* output_path, OutputKind kind) {
  if (input.file.fd < 0) {
    std::fprintf(console, "Fatal error opening files.\n");
    return 1;
  }
  if (!input_opened || S_ISDIR(input_identity.st_mode)) {
    // Reading a directory fails; say so before any output exists.
    std::fprintf(console, "Fatal error reading input file.\n");
    return 1;
  }
  switch (output.open(output_path, input_identity, output_mode())) {
    case OutputFile::Opened::same_as_input:
      std::fprintf(console, "Fatal error: input and output are the same file.\n");
      return 1;
    case OutputFile::Opened::failed:
    case OutputFile::Opened::standard_output_closed:
      std::fprintf(console, "Fatal error opening files.\n");
      return 1;
    case OutputFile::Opened::ok:
      break;
  }
  writer.fd = output.fd();
  if (kind == OutputKind::packed && is_standard_stream(output_path) && isatty(STDOUT_FILENO)) {
    std::fprintf(console, "Fatal error: will not write packed data to a terminal.\n");
    return 1;
  }
  return 0;
}

mode_t RunFiles::output_mode() const {
  if (input_opened && S_ISREG(input_identity.st_mode)) return input_identity.st_mode & 0777;
  return default_file_mode();
}

bool RunFiles::allocate_pieces() {
  return input.allocate(kRunPiece) && writer.allocate(kRunPiece);
}

}  // namespace alzw
