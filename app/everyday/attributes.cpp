#include "app/everyday/attributes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace alzw {

void copy_attributes(const FileInput& input, OutputFile& output) {
  if (!input.regular || input.from_stdin() || output.temp_path.empty()) return;
  const int fd = output.fd();
  if (fchown(fd, input.status.st_uid, input.status.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), input.status.st_gid) != 0) {
    // Neither: the output stays the process's own.
  }
  const struct timespec times[2] = {input.status.st_atim, input.status.st_mtim};
  futimens(fd, times);
}

}  // namespace alzw
