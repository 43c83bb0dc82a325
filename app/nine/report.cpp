#include "app/nine/report.h"

#include <cmath>
#include <cstdio>

namespace alzw {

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
    percent = std::nextafter(percent, percent > 0 ? INFINITY : -INFINITY);
  }
  std::snprintf(out, size, "%.2f%%", percent);
}

}  // namespace alzw
