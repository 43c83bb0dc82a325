// The one description of every status, for the headerless stream, the frame
// and the .Z reader alike; the C calls' alzw_describe reads it too.

#include "alzw/alzw.h"

namespace alzw {

namespace {

// A status's text, true of every source; where a source names what failed
// better, its own text (null: the common one).
struct Description {
  Status status;
  const char* text;
  const char* in_stream = nullptr;
  const char* in_frame = nullptr;
  const char* in_z_file = nullptr;
};

constexpr Description kDescriptions[] = {
    {Status::ok, "ok"},
    {Status::needs_input, "more input is needed"},
    {Status::needs_output, "more output space is needed"},
    {Status::end_of_stream, "the end code was read"},
    {Status::cut_short, "the packed data ends before it is whole",
     "the packed stream ends before its end code", "unexpected end of file: the frame is cut short",
     "unexpected end of file: the .Z data is cut short"},
    {Status::bad_code, "a code that no encoder writes there", nullptr, nullptr,
     "damaged .Z data: a code beyond the string table"},
    {Status::bad_max_width, "maximum code width out of range"},
    {Status::bad_check_interval, "check interval must not be 0"},
    {Status::no_memory, "out of memory"},
    {Status::not_started, "the coder is not started, or its stream has ended"},
    {Status::not_a_frame, "not in the .alzw frame format"},
    {Status::bad_version, "a frame version this program does not read"},
    {Status::bad_header, "damaged frame header"},
    {Status::bad_block, "damaged block"},
    {Status::bad_trailer, "damaged frame trailer"},
    {Status::bad_checksum, "checksum mismatch: the restored data is wrong"},
    {Status::trailing_data, "bytes follow the end of the packed stream or frame",
     "bytes follow the end of the packed stream", "trailing data after the end of the frame"},
    {Status::bad_settings, "settings no coder accepts"},
    {Status::bad_block_size, "block size out of range"},
    {Status::size_mismatch, "the input's size differs from the content size in the frame header"},
    {Status::memory_limit, "a block needs more memory than the limit allows"},
    {Status::unsupported, "made by a newer alzw: upgrade alzw to read it"},
    {Status::not_z, "not in the .Z format"},
    {Status::bad_flags, "unknown flags in the .Z header"},
    {Status::bad_max_bits, "the .Z header's largest code width is not 9 to 16 bits"},
    {Status::past_full_nine_bit_table,
     "unreadable 9-bit .Z data: codes go on after the string table is full, which writers lay "
     "out in two ways (compress itself cannot restore it)"},
};

const Description* find(Status status) {
  for (const Description& d : kDescriptions) {
    if (d.status == status) return &d;
  }
  return nullptr;
}

}  // namespace

const char* describe(Status status) {
  const Description* d = find(status);
  return d == nullptr ? "unknown status" : d->text;
}

const char* describe(Status status, Source source) {
  const Description* d = find(status);
  if (d == nullptr) return "unknown status";
  const char* own = source == Source::stream  ? d->in_stream
                    : source == Source::frame ? d->in_frame
                                              : d->in_z_file;
  return own == nullptr ? d->text : own;
}

}  // namespace alzw
