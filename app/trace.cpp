/*
 * Writes one CSV row per progress check, after refusing a trace path that clashes with the run's
 * own files. open() compares the paths, empties the file and writes the header; on_check() finds
 * its TraceFile through the context pointer; finish() flushes and closes. Write errors gather in
 * failed, which stops later rows and is reported by finish().
 */
#include "app/trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace alzw {

namespace {

// The identity of a regular file named by `path` ("-" meaning the standard
// stream `fd`); false when there is none. Only regular files can be lost.
bool regular_file_at(const char* path, int fd, struct stat& out) {
  const int found = is_standard_stream(path) ? fstat(fd, &out) : stat(path, &out);
  return found == 0 && S_ISREG(out.st_mode);
}

bool names_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int TraceFile::open(const char* path, const char* input_path, const char* output_path) {
  const bool to_stdout = is_standard_stream(path);
  struct stat trace_stat {};
  struct stat other {};
  // This must come before fopen with "w", which empties the file at once. Device and inode are
  // compared rather than names, so a hard link or symlink to the input is caught too.
  const bool clash =
      (to_stdout && is_standard_stream(output_path)) ||
      (regular_file_at(path, 1, trace_stat) &&
       ((regular_file_at(input_path, 0, other) && names_same_file(trace_stat, other)) ||
        (regular_file_at(output_path, 1, other) && names_same_file(trace_stat, other))));
  if (clash) {
    std::fprintf(console, "Fatal error: the trace file is the input or the output.\n");
    return 1;
  }
  if (to_stdout) {
    file.file = stdout;
    file.owned = false;
  } else {
    file.file = std::fopen(path, "w");
  }
  if (file.file == nullptr) {
    std::fprintf(console, "Fatal error opening trace file.\n");
    return 1;
  }
  // A failed header does not fail open(): it still returns 0, and finish() reports the error.
  if (std::fputs(kHeader, file.file) < 0) failed = true;
  return 0;
}

void TraceFile::on_check(void* context, const CheckRecord& r) {
  auto& trace = *static_cast<TraceFile*>(context);
  if (trace.failed) return;
  // %.9g gives every float back exactly; kept and roots stay empty when no
  // prune was attempted.
  char prune[32] = ",";
  // A negative kept leaves the lone comma, so the row still has nine columns, the last two empty.
  if (r.kept == 0) {
    std::snprintf(prune, sizeof prune, "0,0");
  } else if (r.kept > 0) {
    // The longest text is 10 digits, a comma, 19 digits and the terminator: 31 of the 32 bytes.
    std::snprintf(prune, sizeof prune, "%" PRIu32 ",%" PRId64, r.entries, r.kept);
  }
  const int n = std::fprintf(
      trace.file.file, "%" PRId64 ",%" PRIu64 ",%" PRIu64 ",%.9g,%.9g,%.9g,%d,%s\n", r.check_number,
      r.plain_bits, r.packed_bits, static_cast<double>(r.ratio), static_cast<double>(r.change),
      static_cast<double>(r.score), r.table_full ? 1 : 0, prune);
  if (n < 0) trace.failed = true;
}

int TraceFile::finish() {
  if (file.file == nullptr) return 0;
  if (std::fflush(file.file) != 0) failed = true;
  if (file.close() != 0) failed = true;
  if (failed) {
    std::fprintf(console, "Fatal error writing trace file.\n");
    return 1;
  }
  return 0;
}

}  // namespace alzw
