#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/encoder_hash.h"
#include "codec/zeroed_array.h"

#define ALZW_PARSE_INLINE inline __attribute__((always_inline))

namespace alzw {

// The encoder's index as a parse of a frozen table reads it. Nothing writes
// to it while a batch of parses runs, so any number of threads may share it.
struct FrozenIndex {
  const std::uint16_t* cells;
  const std::uint32_t* slots;
  const std::uint8_t* bytes;
  std::uint32_t direct_limit;
  std::uint32_t mask;
  int shift;

  static FrozenIndex of(const EncoderHash& hash, const StringTable& table) {
    return {hash.direct.data(), hash.slots.data(), table.entry_byte.data(),
            hash.direct_limit,  hash.mask,         32 - hash.bits};
  }
};

// Where a parse stopped: the position where the string after its last code
// starts, and the string in hand when it ran into the end of its bytes
// instead (-1 when it stopped after a code).
struct ParseEnd {
  std::size_t exit;
  std::int32_t tail;
};

// The encoder's greedy parse against a table that does not change: from the
// string `node` in hand at `pos` (-1: a string starts at `pos`), each byte
// either extends the string or ends it, and an ended string is one code,
// handed to sink.emit(code, start of the next string); a true return stops
// the parse there. Running out of bytes stops it with the string in hand.
// From any starting point this gives the codes the encoder writes once the
// parse passes a point where the encoder's own parse also starts a string.
template <typename Sink>
ALZW_PARSE_INLINE ParseEnd parse_frozen(const FrozenIndex& x, const std::uint8_t* buf,
                                        std::size_t pos, std::size_t end_pos, std::int32_t node,
                                        Sink& sink) {
  const std::uint8_t* p = buf + pos;
  const std::uint8_t* const end = buf + end_pos;
  if (node < 0) {
    if (p == end) return {end_pos, -1};
    node = *p++;
  }
  auto code = static_cast<std::uint32_t>(node);
  while (p != end) {
    const std::uint8_t byte = *p;
    const bool direct = code < x.direct_limit;
    if (direct) {
      const std::uint16_t cell = x.cells[code << 8 | byte];
      if (cell != 0) {
        code = cell;
        ++p;
        continue;
      }
    } else {
      std::uint32_t slot = EncoderHash::home_slot(code, byte, x.shift);
      std::uint32_t word;
      while ((word = x.slots[slot]) != 0 &&
             ((word >> 16) != code || x.bytes[word & 0xFFFFu] != byte)) {
        slot = (slot + 1) & x.mask;
      }
      if (word != 0) {
        code = word & 0xFFFFu;
        ++p;
        continue;
      }
    }
    const auto next = static_cast<std::size_t>(p - buf);
    if (sink.emit(code, next)) return {next, -1};
    code = byte;
    ++p;
  }
  return {end_pos, static_cast<std::int32_t>(code)};
}

// One thread's share of a batch: the codes of the strings that start in
// [begin, end) by a parse that starts afresh at `begin` (or, for the first
// share, goes on with the encoder's string in hand). It records where its
// first strings start, so that the joining pass can find where the true
// parse, coming from the share before, meets it.
struct ParseShare {
  // Strings starting this far past `begin` are looked for when joining;
  // past it the share is parsed again from the true starting point. Long
  // runs of one byte aside, parses from two starting points meet within
  // about a hundred bytes.
  static constexpr std::size_t kMeetWithin = 64 * 1024;

  std::size_t begin = 0;
  std::size_t end = 0;
  std::int32_t node = -1;

  ZeroedArray<std::uint16_t> codes;  // room for a code per byte, and one more
  std::size_t code_count = 0;
  ZeroedArray<std::uint32_t> starts;  // starts[k]: where codes[k] starts, for the first ones
  std::size_t start_count = 0;
  ZeroedArray<std::uint16_t> lead;   // the true parse's codes before it meets this one
  ZeroedArray<std::uint8_t> packed;  // the joined codes of this share, packed

  ParseEnd stop{0, -1};

  // Room for shares of up to `bytes` bytes; false when out of memory.
  bool allocate(std::size_t bytes) {
    if (codes.size() >= bytes + 1) return true;
    // The joined codes of a share: the true parse's lead-in and the share's
    // own, at most a 16-bit code a byte, and the first byte's bits before them.
    return codes.allocate(bytes + 1) && starts.allocate(kMeetWithin + 1) &&
           lead.allocate(kMeetWithin + 1) && packed.allocate(2 * (bytes + kMeetWithin) + 16);
  }

  struct Sink {
    ParseShare& share;
    std::size_t record_below;
    ALZW_PARSE_INLINE bool emit(std::uint32_t code, std::size_t next) {
      share.codes[share.code_count++] = static_cast<std::uint16_t>(code);
      if (next >= share.end) return true;
      if (next < record_below) share.starts[share.start_count++] = static_cast<std::uint32_t>(next);
      return false;
    }
  };

  void parse(const FrozenIndex& x, const std::uint8_t* buf, std::size_t batch_end) {
    code_count = 0;
    start_count = 0;
    if (node < 0) starts[start_count++] = static_cast<std::uint32_t>(begin);
    Sink sink{*this, begin + kMeetWithin};
    stop = parse_frozen(x, buf, begin, batch_end, node, sink);
  }
};

}  // namespace alzw
