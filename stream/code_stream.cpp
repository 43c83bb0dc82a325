/*
 * Moves bytes between C files and the coder's buffers and works out the space saved for the
 * report. Trouble raises a sticky flag instead of stopping the caller: once output has failed,
 * later drains discard their bytes, and flush returns the outcome. The bit counters pass through
 * savings_percent and format_savings to the console.
 */
#include "stream/code_stream.h"

#include <cmath>
#include <cstring>

#include "stream/console.h"

namespace alzw {

// Overwrites the buffer, so its bytes must be used up first; failed tells a read error from a
// plain end.
int ByteInput::refill() {
  if (ended || file == nullptr) return -1;
  len = std::fread(buffer.data(), 1, buffer.size(), file);
  pos = 0;
  if (len == 0) {
    ended = true;
    if (std::ferror(file)) failed = true;
    return -1;
  }
  bytes_read += len;
  return buffer[pos++];
}

namespace {

bool write_all(std::FILE* file, const std::uint8_t* data, std::size_t n) {
  return n == 0 || std::fwrite(data, 1, n, file) == n;
}

}  // namespace

void ByteOutput::drain() {
  if (!failed && file != nullptr && !write_all(file, buffer.data() + written, len - written)) {
    failed = true;
  }
  len = 0;
  written = 0;
}

std::size_t ByteOutput::drain_keeping(std::size_t keep) {
  if (!failed && file != nullptr && !write_all(file, buffer.data() + written, len - written)) {
    failed = true;
  }
  if (keep > len) keep = len;
  const std::size_t shift = len - keep;
  std::memmove(buffer.data(), buffer.data() + shift, keep);
  len = keep;
  // The kept bytes count as written, so the next drain skips them: with len 100 and keep 40, new
  // bytes start at 40 and 60 is returned.
  written = keep;
  return shift;
}

bool ByteOutput::flush() {
  drain();
  if (!failed && file != nullptr && std::fflush(file) != 0) failed = true;
  return !failed;
}

double savings_percent(std::uint64_t plain_bits, std::uint64_t packed_bits) {
  const double plain = static_cast<double>(plain_bits);
  const double packed = static_cast<double>(packed_bits);
  return 100.0 * (1.0 - 1.0 / (plain / packed));
}

void format_savings(double percent, char* out, std::size_t size) {
  // printf rounds an exact half to even; the report rounds it away from zero.
  // A double is exactly halfway when percent * 200 is an odd integer, and the
  // fma tells whether that product is exact.
  const double scaled = percent * 200.0;
  const bool exact = std::fma(percent, 200.0, -scaled) == 0.0;
  if (exact && std::isfinite(scaled) && std::floor(scaled) == scaled &&
      std::fmod(std::fabs(scaled), 2.0) == 1.0) {
    // 0.125 scales to 25, so it moves up and prints 0.13, not 0.12.
    percent = std::nextafter(percent, percent > 0 ? INFINITY : -INFINITY);
  }
  std::snprintf(out, size, "%.2f%%", percent);
}

void CodeStream::print_savings() const {
  char text[64];
  format_savings(savings_percent(plain_bits, packed_bits), text, sizeof text);
  std::fprintf(console(), "%s\n", text);
}

}  // namespace alzw
