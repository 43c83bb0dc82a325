#pragma once

#include <cstddef>

namespace alzw {

// How far the coding of one whole input has come, told about a piece of
// plain bytes at a time: a frame's block takes seconds at the slow levels,
// and a progress display should move while it is coded.
inline constexpr std::size_t kProgressPiece = std::size_t{1} << 20;

// Called on the coding thread with the plain bytes coded since the last call;
// none by default.
struct PieceHook {
  void (*on_piece)(void* context, std::size_t plain_bytes) = nullptr;
  void* context = nullptr;

  void operator()(std::size_t plain_bytes) const {
    if (on_piece != nullptr) on_piece(context, plain_bytes);
  }
};

}  // namespace alzw
