#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace alzw {

namespace {

bool closed_at_start[3] = {false, false, false};
bool input_ended = false;

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // open() returns the lowest free number, so going upwards it normally lands on fd itself; dup2
    // handles any other result.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool standard_descriptor_was_closed(int fd) {
  return fd >= 0 && fd <= 2 && closed_at_start[fd];
}

void note_standard_input_ended() {
  input_ended = true;
}

bool standard_input_ended() {
  return input_ended;
}

}  // namespace alzw
