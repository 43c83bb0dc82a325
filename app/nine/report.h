#pragma once

#include <cstddef>
#include <cstdint>

namespace alzw {

// 100 x (1 - 1 / (plain / packed)) in double precision, in that order.
double savings_percent(std::uint64_t plain_bits, std::uint64_t packed_bits);

// The percentage as the report line prints it: two decimals, a value exactly
// halfway between two of them rounded away from zero.
void format_savings(double percent, char* out, std::size_t size);

}  // namespace alzw
