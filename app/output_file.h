#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "app/descriptor.h"

namespace alzw {

// The path "-" names standard input (as an input) or standard output (as an
// output), as shell tools expect.
bool is_standard_stream(const char* path);

// Two open files that are one: the same inode, unless both are devices
// (/dev/null on both sides, or one terminal, loses nothing).
bool same_file(const struct stat& a, const struct stat& b);

// Where a run writes its output. A regular file, or a name that does not
// exist yet, is written aside: into a temporary file created in the output's
// folder (mode 0600 while it is written), which commit() gives its final mode
// and renames onto the name once every byte is out. A symlink at the name is
// thereby replaced, never followed. Anything else (a device, a FIFO, standard
// output) is written directly.
//
// Until commit() succeeds the output name is exactly as it was; the
// destructor, discard(), end_failed_run() and the signal handlers of
// remove_output_on_fatal_signals() remove the temporary file.
struct OutputFile {
  Descriptor handle;
  std::string final_path;  // empty when written directly
  std::string temp_path;
  mode_t mode = 0644;
  struct stat identity {};  // of the file that is written
  // False: commit() refuses (EEXIST) a file that appeared at the name while
  // the output was written, rather than replace it.
  bool replace = true;

  // standard_output_closed: "-" names a standard output that was closed at
  // start-up (see standard_streams.h).
  enum class Opened { ok, failed, same_as_input, standard_output_closed };

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Opens `path` ("-" is standard output) for a run whose input is `input`,
  // giving a file written aside the permission bits `final_mode`.
  Opened open(const char* path, const struct stat& input, mode_t final_mode);

  int fd() const { return handle.fd; }

  // Closes the output and, when written aside, renames it onto its name. Returns 0, or 1 when any
  // of that failed (the name is then as it was, errno says why: EEXIST for a file found there
  // without replace).
  int commit();

  // Closes the output and removes the temporary file, if any.
  void discard();

  // After a failed run: a file written aside is removed, so the output name
  // stays as it was; a direct output (standard output, a device) keeps the
  // bytes it has been given, which is how a damaged file is salvaged.
  void end_failed_run();

 private:
  Opened open_aside(const char* path);
};

// Installs handlers for every signal whose default action ends the process
// (all but KILL and STOP) that remove the temporary file of the output being
// written, then end the process with the signal's usual status. A signal the
// process was started with ignored stays ignored (a write then fails with an
// error instead).
void remove_output_on_fatal_signals();

// Whether the last part of `path` is named as the temporary files are
// (".alzw-" and six letters or digits, with anything after): another run's
// output being written, a leftover, or a file made from one. Such a name is
// never an input. Async-signal-safe.
bool is_temporary_name(std::string_view path);

// The permission bits new files get: 0666 less the umask.
mode_t default_file_mode();

}  // namespace alzw
