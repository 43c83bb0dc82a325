#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/decoder_steps.h"
#include "codec/history.h"
#include "codec/zeroed_array.h"
#include "stream/bit_reader.h"
#include "stream/code_space.h"

namespace alzw {

// One thread's share of a batch of codes read against a table that does not
// change: every code has the table's width, so the share starts at a known
// bit and restores its codes into its own buffer, copying a string from
// where it last wrote it there, as the one-thread loop does in its window.
struct RestoreShare {
  enum class Stop { none, end_code, bad_code, no_room };

  std::uint64_t first_bit = 0;  // in the batch's packed bytes
  std::size_t code_count = 0;

  ZeroedArray<std::uint8_t> out;
  std::size_t out_len = 0;  // bytes restored in this batch
  // Its own copy of the string lengths, and where it last wrote each string:
  // positions are origin + index + 1, so moving the origin past a batch's
  // bytes forgets them all at once.
  ZeroedArray<StringSpot> spots;
  std::uint64_t spots_of = ~std::uint64_t{0};
  std::uint32_t origin = 0;

  std::size_t done = 0;  // codes restored
  Stop stop = Stop::none;
  std::uint32_t bad = 0;

  // False when out of memory.
  bool allocate(std::size_t out_bytes, std::size_t spot_count) {
    if (out.size() < out_bytes) {
      spots_of = ~std::uint64_t{0};  // the positions pointed into the old buffer
      if (!out.allocate(out_bytes)) return false;
    }
    if (spots.size() < spot_count) {
      spots_of = ~std::uint64_t{0};
      return spots.allocate(spot_count);
    }
    return true;
  }

  // Before each batch: the table's lengths when they changed (`changes`
  // counts the prunes that changed the table), or else the old positions
  // forgotten.
  void prepare(const StringSpot* table_spots, std::size_t spot_count, std::uint64_t changes) {
    if (spots_of != changes) {
      for (std::size_t c = 0; c < spot_count; ++c) spots[c] = {0, table_spots[c].length};
      spots_of = changes;
      origin = 0;
    } else {
      origin += static_cast<std::uint32_t>(out_len);
      if (origin >= 0x40000000u) {
        for (std::size_t c = 0; c < spot_count; ++c) spots[c].position = 0;
        origin = 0;
      }
    }
    out_len = 0;
    done = 0;
    stop = Stop::none;
    bad = 0;
  }

  // Restores the share's codes until one that ends the stream or that no
  // encoder writes here, or until the buffer is full. The table's arrays
  // are only read. What changes on every code stays on locals: the byte
  // stores could alias the members, which would then be stored on every
  // code, in cache lines the next share's thread works on too.
  void restore(const std::uint8_t* packed, std::int32_t* prefixes, std::uint8_t* bytes,
               std::uint32_t last_code, int width, std::uint32_t next_free) {
    const Entries e{prefixes, bytes, spots.data(), last_code, width};
    const std::uint32_t end_code = all_ones(width);
    std::uint8_t* const base = out.data();
    const std::size_t room = out.size();
    const std::uint32_t from = origin;
    const std::size_t count = code_count;
    std::size_t n = 0;
    std::size_t len = 0;
    Stop why = Stop::none;
    std::uint32_t refused = 0;
    for (std::uint64_t bit = first_bit; n < count; ++n, bit += static_cast<std::uint64_t>(width)) {
      const std::uint32_t code = BitReader::code_at(packed, bit, width);
      if (code == end_code) {
        why = Stop::end_code;
        break;
      }
      const std::size_t length = code < next_free ? e.spots[code].length : 0;
      if (length == 0) {
        why = Stop::bad_code;
        refused = code;
        break;
      }
      if (room - len < length + 16) {
        why = Stop::no_room;
        break;
      }
      const std::uint32_t here = from + static_cast<std::uint32_t>(len) + 1;
      const std::uint32_t broken = expand(e, base, from, base + len, code, length);
      if (broken != 0) {
        why = Stop::bad_code;
        refused = broken;
        break;
      }
      e.spots[code].position = here;
      len += length;
    }
    done = n;
    out_len = len;
    stop = why;
    bad = refused;
  }
};

}  // namespace alzw
