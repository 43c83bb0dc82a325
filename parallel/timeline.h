#pragma once

// Marks for a timeline build (cmake -DALZW_TIMELINE=ON, made by
// bench/run-threads --timeline): each mark is a time, a thread and two
// numbers, written at exit to the file named by ALZW_TIMELINE_FILE. In every
// other build a mark is nothing.

#include <cstdint>

#ifdef ALZW_TIMELINE
namespace alzw::timeline {
void mark(const char* what, std::uint64_t a, std::uint64_t b);
}  // namespace alzw::timeline
#define ALZW_MARK(what, a, b) ::alzw::timeline::mark(what, a, b)
#else
#define ALZW_MARK(what, a, b) ((void)0)
#endif
