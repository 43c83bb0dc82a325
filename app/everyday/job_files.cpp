#include "app/everyday/job_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/everyday/output_name.h"
#include "app/everyday/say.h"
#include "app/standard_streams.h"

namespace alzw {

namespace {

// On a terminal, asks whether `name` may be overwritten; true for an answer
// starting with y. An end of standard input met before is the answer no.
bool overwrite_confirmed(const std::string& name) {
  std::fprintf(stderr, "alzw: overwrite %s? (y/n) ", name.c_str());
  std::fflush(stderr);
  char answer[64];
  if (standard_input_ended() || std::fgets(answer, sizeof answer, stdin) == nullptr) {
    std::fputc('\n', stderr);
    return false;
  }
  return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

std::uint64_t FileInput::size() const {
  return regular ? static_cast<std::uint64_t>(status.st_size) : 0;
}

bool FileInput::name_accepted() const {
  if (from_stdin() || !is_temporary_name(name)) return true;
  say(shown, "has the name of a temporary file; not read (rename it to read it)");
  return false;
}

bool FileInput::open(const EverydayOptions& options) {
  if (from_stdin()) {
    if (standard_descriptor_was_closed(STDIN_FILENO)) {
      say(shown, "standard input is closed");
      return false;
    }
    reader.file.fd = STDIN_FILENO;
    reader.file.owned = false;
  } else {
    // Without -f a link is not followed, and a FIFO without a writer is
    // opened at once, so that it can be refused instead of waited for.
    const int careful = options.force ? 0 : O_NOFOLLOW | O_NONBLOCK;
    reader.file.fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | careful);
    if (reader.file.fd < 0 && errno == ELOOP && !options.force) {
      say(shown, "is a symbolic link; not followed (use -f to follow it)");
      return false;
    }
    if (reader.file.fd < 0) {
      say_errno(shown, "cannot open", errno);
      return false;
    }
  }
  if (from_stdin() && options.mode != FrontMode::compress && isatty(STDIN_FILENO) == 1) {
    say(shown, "will not read packed data from a terminal");
    return false;
  }
  if (fstat(reader.file.fd, &status) != 0) {
    say_errno(shown, "cannot open", errno);
    return false;
  }
  regular = S_ISREG(status.st_mode);
  if (S_ISDIR(status.st_mode)) {
    say(shown, "is a directory");
    return false;
  }
  if (!from_stdin() && !regular && !options.force) {
    say(shown, "not a regular file (use -f to read it anyway)");
    return false;
  }
  return true;
}

bool open_output(const EverydayOptions& options, const FileInput& input,
                 const std::string& output_name, OutputFile& output) {
  const bool to_stdout = output_name == "-";
  const std::string out_shown = shown_output(output_name);
  struct stat existing {};
  bool replace = options.force;
  if (!to_stdout && lstat(output_name.c_str(), &existing) == 0 && !options.force &&
      !S_ISCHR(existing.st_mode)) {
    // The question is asked only where someone can answer it, and not on
    // the terminal the data comes from.
    if (input.from_stdin() || isatty(STDIN_FILENO) != 1) {
      say(out_shown, "already exists; not overwritten (use -f)");
      return false;
    }
    if (!overwrite_confirmed(output_name)) {
      say(out_shown, "not overwritten");
      return false;
    }
    replace = true;
  }
  const mode_t mode = input.regular ? (input.status.st_mode & 0777) : default_file_mode();
  switch (output.open(output_name.c_str(), input.status, mode)) {
    case OutputFile::Opened::same_as_input:
      say(out_shown, "is the input file");
      return false;
    case OutputFile::Opened::failed:
      say_errno(out_shown, "cannot create", errno);
      return false;
    case OutputFile::Opened::standard_output_closed:
      say(out_shown, "standard output is closed");
      return false;
    case OutputFile::Opened::ok:
      break;
  }
  // A file that appears at the name while this one is written is kept.
  output.replace = replace;
  if (options.mode == FrontMode::compress && isatty(output.fd()) == 1) {
    say(out_shown, "will not write packed data to a terminal");
    output.discard();
    return false;
  }
  return true;
}

bool commit_output(OutputFile& output, const std::string& output_name) {
  if (output.commit() == 0) return true;
  const int error_number = errno;
  const std::string out_shown = shown_output(output_name);
  if (error_number == EEXIST) {
    say(out_shown, "already exists; not overwritten (use -f)");
  } else {
    say_errno(out_shown, "write error", error_number);
  }
  return false;
}

}  // namespace alzw
