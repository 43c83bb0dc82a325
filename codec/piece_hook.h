#pragma once

#include <atomic>
#include <cstddef>

namespace alzw {

// How far the coding of one whole input has come, told about a piece of
// plain bytes at a time: a frame's block takes seconds at the slow levels,
// and a progress display should move while it is coded.
inline constexpr std::size_t kProgressPiece = std::size_t{1} << 20;

// Called on the coding thread with the plain bytes coded since the last call;
// none by default. A coder asks stopped() after each piece and, once it is
// set, ends the coding there as if its output room had run out: the frame
// coders' cancel, which then throws the coding away.
struct PieceHook {
  void (*on_piece)(void* context, std::size_t plain_bytes) = nullptr;
  void* context = nullptr;
  const std::atomic<bool>* stop = nullptr;

  void operator()(std::size_t plain_bytes) const {
    if (on_piece != nullptr) on_piece(context, plain_bytes);
  }
  bool stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

}  // namespace alzw
