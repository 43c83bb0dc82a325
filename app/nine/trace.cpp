#include "app/nine/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "app/output_file.h"

namespace alzw {

int FileHandle::close() {
  if (file == nullptr) return 0;
  std::FILE* f = file;
  file = nullptr;
  if (!owned) return std::fflush(f);
  return std::fclose(f);
}

TraceFile::~TraceFile() {
  file.close();
  if (created && !started) unlink(path);
}

int TraceFile::open() {
  to_stdout = is_standard_stream(path);
  int fd = STDOUT_FILENO;
  if (!to_stdout) {
    // O_EXCL makes the existence test and the creation one step, so created is true only for a
    // file made here; on EEXIST the second open has no O_TRUNC.
    fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0 || fstat(fd, &identity) != 0 || S_ISDIR(identity.st_mode)) {
    if (fd >= 0 && !to_stdout) ::close(fd);
    std::fprintf(console, "Fatal error opening trace file.\n");
    return 1;
  }
  if (to_stdout) {
    file.file = stdout;
    file.owned = false;
  } else {
    file.file = fdopen(fd, "w");
    if (file.file == nullptr) {
      ::close(fd);
      std::fprintf(console, "Fatal error opening trace file.\n");
      return 1;
    }
  }
  return 0;
}

void TraceFile::start() {
  started = true;
  // ftruncate fails on a FIFO or a terminal, which would mark a usable trace as failed.
  if (!to_stdout && S_ISREG(identity.st_mode) && ftruncate(fileno(file.file), 0) != 0) {
    failed = true;
  }
  if (std::fputs(kHeader, file.file) < 0) failed = true;
}

void TraceFile::on_check(void* context, const CheckRecord& r) {
  auto& trace = *static_cast<TraceFile*>(context);
  if (trace.failed) return;
  // The rows a plot marks are never left out, so a thinned trace still shows
  // every prune and where the table was full.
  const bool marked = r.kept >= 0 || r.table_full != trace.was_full;
  // With every at 3, checks 0, 3 and 6 are sampled. The first check is thus written, and every
  // must not be 0.
  const bool sampled = trace.seen % trace.every == 0;
  trace.seen += 1;
  trace.was_full = r.table_full;
  // A written row clears holding, so finish() never repeats it.
  trace.holding = !marked && !sampled;
  if (trace.holding) {
    trace.held = r;
  } else {
    trace.write_row(r);
  }
}

void TraceFile::write_row(const CheckRecord& r) {
  // %.9g gives every float back exactly; kept and roots stay empty when no
  // prune was attempted.
  char prune[32] = ",";
  if (r.kept == 0) {
    std::snprintf(prune, sizeof prune, "0,0");
  } else if (r.kept > 0) {
    std::snprintf(prune, sizeof prune, "%" PRIu32 ",%" PRId64, r.entries, r.kept);
  }
  const int n = std::fprintf(
      file.file, "%" PRId64 ",%" PRIu64 ",%" PRIu64 ",%.9g,%.9g,%.9g,%d,%s\n", r.check_number,
      r.plain_bits, r.packed_bits, static_cast<double>(r.ratio), static_cast<double>(r.change),
      static_cast<double>(r.score), r.table_full ? 1 : 0, prune);
  if (n < 0) failed = true;
}

int TraceFile::finish() {
  if (file.file == nullptr) return 0;
  if (holding && !failed) write_row(held);
  if (std::fflush(file.file) != 0) failed = true;
  if (file.close() != 0) failed = true;
  if (failed) {
    std::fprintf(console, "Fatal error writing trace file.\n");
    return 1;
  }
  return 0;
}

}  // namespace alzw
