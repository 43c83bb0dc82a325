#pragma once

// Marks for a timeline build (cmake -DALZW_TIMELINE=ON, made by
// bench/run-threads --restore): each mark is a time, a thread and two
// numbers, written at exit to the file named by ALZW_TIMELINE_FILE. In every
// other build a mark is nothing.

#include <cstdint>

#ifdef ALZW_TIMELINE
namespace alzw::timeline {
void mark(const char* what, std::uint64_t a, std::uint64_t b);
}  // namespace alzw::timeline
namespace alzw::timeline {
// Marks `begin` where it is made and `end` where its scope ends, whichever way.
struct Span {
  const char* end;
  std::uint64_t a;
  Span(const char* begin, const char* end, std::uint64_t a) : end(end), a(a) { mark(begin, a, 0); }
  ~Span() { mark(end, a, 0); }
};
}  // namespace alzw::timeline
#define ALZW_MARK(what, a, b) ::alzw::timeline::mark(what, a, b)
#define ALZW_SPAN(begin, end, a) const ::alzw::timeline::Span alzw_span_(begin, end, a)
#else
#define ALZW_MARK(what, a, b) ((void)0)
#define ALZW_SPAN(begin, end, a) ((void)0)
#endif
