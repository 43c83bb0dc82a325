#include "app/file_pump.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace alzw {

namespace {

bool allocate_piece(std::vector<std::uint8_t>& piece, std::size_t size) {
  try {
    piece.resize(size);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool FileReader::allocate(std::size_t size) {
  return allocate_piece(piece, size);
}

std::size_t FileReader::read(std::span<std::uint8_t> bytes) {
  std::size_t got = 0;
  if (held >= 0 && !bytes.empty()) {
    bytes[got++] = static_cast<std::uint8_t>(held);
    held = -1;
  }
  while (got < bytes.size() && !ended && !failed()) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      ended = true;
    } else if (errno != EINTR) {
      error_number = errno;
    }
  }
  return got;
}

bool FileReader::next(InBuffer& in) {
  in = InBuffer{piece.data(), read(piece), 0};
  return in.size != 0;
}

int FileReader::peek() {
  if (held < 0) {
    std::uint8_t byte = 0;
    if (read({&byte, 1}) == 1) held = byte;
  }
  return held;
}

bool FileReader::seek_ahead(std::uint64_t n) {
  const bool holding = held >= 0 && n != 0;
  if (lseek(file.fd, static_cast<off_t>(holding ? n - 1 : n), SEEK_CUR) < 0) return false;
  if (holding) held = -1;
  // Past the end or not, what follows the seek is read afresh.
  ended = false;
  return true;
}

bool FileWriter::allocate(std::size_t size) {
  return allocate_piece(piece, size);
}

bool FileWriter::write(OutBuffer& out) {
  for (std::size_t done = 0; fd >= 0 && !failed() && done < out.pos;) {
    const ssize_t n = ::write(fd, piece.data() + done, out.pos - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      error_number = errno;
    }
  }
  out.pos = 0;
  return !failed();
}

}  // namespace alzw
