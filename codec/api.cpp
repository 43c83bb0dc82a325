#include <new>

#include "alzw/alzw.h"

namespace alzw {

namespace {

Status validate_up_to(const Settings& s, int widest) {
  // The width is tested first, so settings wrong in both ways report bad_max_width.
  if (s.max_width < kMinWidth || s.max_width > widest) return Status::bad_max_width;
  if (s.check_interval == 0) return Status::bad_check_interval;
  return Status::ok;
}

}  // namespace

Status Settings::validate() const {
  return validate_up_to(*this, kMaxNarrowWidth);
}

// Starting a coder applies this limit, not the one in validate().
Status Settings::validate_wide() const {
  return validate_up_to(*this, kMaxWidth);
}

namespace {

// Grows `out` for the next piece of output; false when out of memory.
bool grow(std::vector<std::uint8_t>& out, OutBuffer& buffer) {
  try {
    // From empty, the sizes run 4096, 8192, 16384. resize may move the bytes, so dst and size are
    // set again below; pos is kept, and output goes on after what is written.
    out.resize(out.size() < 4096 ? 4096 : out.size() * 2);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  buffer.dst = out.data();
  buffer.size = out.size();
  return true;
}

}  // namespace

Status compress(std::span<const std::uint8_t> input, const Settings& settings,
                std::vector<std::uint8_t>& out) {
  out.clear();
  Encoder encoder;
  const Status started = encoder.start(settings, input.size());
  if (started != Status::ok) return started;
  InBuffer in{input.data(), input.size(), 0};
  OutBuffer buffer{out.data(), out.size(), 0};
  Status status;
  while ((status = encoder.compress(in, buffer)) == Status::needs_output) {
    if (!grow(out, buffer)) return Status::no_memory;
  }
  while ((status = encoder.finish(buffer)) == Status::needs_output) {
    if (!grow(out, buffer)) return Status::no_memory;
  }
  out.resize(buffer.pos);
  return status;
}

Status decompress(std::span<const std::uint8_t> packed, const Settings& settings,
                  std::vector<std::uint8_t>& out, std::uint32_t* bad_code) {
  out.clear();
  Decoder decoder;
  const Status started = decoder.start(settings, packed.size());
  if (started != Status::ok) return started;
  InBuffer in{packed.data(), packed.size(), 0};
  OutBuffer buffer{out.data(), out.size(), 0};
  Status status;
  while ((status = decoder.decompress(in, buffer, true)) == Status::needs_output) {
    if (!grow(out, buffer)) {
      out.resize(buffer.pos);
      return Status::no_memory;
    }
  }
  out.resize(buffer.pos);
  if (status == Status::bad_code && bad_code != nullptr) *bad_code = decoder.bad_code_value();
  if (status == Status::end_of_stream && (in.pos != in.size || !decoder.trailing().empty())) {
    return Status::trailing_data;
  }
  return status;
}

}  // namespace alzw
