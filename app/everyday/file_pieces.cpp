/*
 * Moves bytes between C files and vectors in bulk; a failed read or write leaves its outcome and
 * errno in the caller's run.
 */
#include "app/everyday/file_pieces.h"

#include <cerrno>

namespace alzw {

bool allocate_pieces(std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
  try {
    input.resize(kPiece);
    output.resize(kPiece);
  } catch (...) {
    return false;
  }
  return true;
}

bool read_some(std::FILE* in, std::vector<std::uint8_t>& buffer, std::size_t& got, FrameRun& run) {
  got = std::fread(buffer.data(), 1, buffer.size(), in);
  // A short count alone means the file has ended, perhaps with zero bytes got; only ferror makes
  // it a failure.
  if (got < buffer.size() && std::ferror(in)) {
    run.outcome = FrameRun::Outcome::read_failed;
    run.error_number = errno;
    return false;
  }
  return true;
}

bool write_all(std::FILE* out, std::span<const std::uint8_t> bytes, FrameRun& run) {
  if (out == nullptr || bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    run.outcome = FrameRun::Outcome::write_failed;
    run.error_number = errno;
    return false;
  }
  return true;
}

}  // namespace alzw
