#pragma once

// The one status every call returns, and its descriptions.

#pragma GCC visibility push(default)

namespace alzw {

// What every call returns: the headerless coders, the frame calls and the
// .Z reader share one protocol (needs_input, needs_output, not_started,
// no_memory, cut_short, ...). Each value is its ALZW_* number in alzw_c.h,
// which stays fixed from release to release.
enum class Status {
  ok = 0,
  needs_input = 1,         // all input was consumed; give more (or finish / end the input)
  needs_output = 2,        // the output buffer is full; give more room and call again
  end_of_stream = 3,       // the decoder met the end code inside the packed input
  cut_short = 4,           // the input ended before the stream, frame or .Z data was whole
  bad_code = 5,            // a code no encoder writes there; see Decoder::bad_code_value
  bad_max_width = 6,       // Settings::max_width is outside the range of the call (see Settings)
  bad_check_interval = 7,  // Settings::check_interval is 0
  no_memory = 8,           // an allocation failed
  not_started = 9,         // start() was not called or failed, or the coding has ended
  // The frame's. 10 and 26 are C's own (ALZW_BAD_ARGUMENT, ALZW_FRAME_CUT_SHORT).
  not_a_frame = 20,     // the first bytes are not the frame's magic number
  bad_version = 21,     // a version byte no alzw writes there: 0, or a damaged one in a header
                        // sound but for it (a newer version is unsupported)
  bad_header = 22,      // the frame header's checksum or one of its fields is wrong
  bad_block = 23,       // a block header's checksum or sizes are wrong, or its payload does
                        // not restore exactly its plain size or is not exactly its stream
  bad_trailer = 24,     // the trailer's fields are wrong, or its plain size is not the blocks'
  bad_checksum = 25,    // the restored data's checksum is not the trailer's
  trailing_data = 27,   // bytes follow the trailer, or the one-shot decompress's whole stream
  bad_settings = 28,    // settings no coder accepts (see Settings::validate_wide)
  bad_block_size = 29,  // a block size outside 1..kMaxBlockSize, or a block larger than it
  size_mismatch = 30,   // the input's size differs from the content size the header records
  memory_limit = 31,    // FrameDecoder's: a block needs more memory than the limit, even alone
  // A newer version, or a header flag or block kind a reader must understand
  // that this one does not: made by a newer alzw, not damaged (doc/FRAME.md).
  unsupported = 32,
  // The .Z reader's, which C reports as the nearest above (alzw_c.h).
  not_z = 40,                     // the first two bytes are not 1F 9D
  bad_flags = 41,                 // the .Z header's reserved flag bits (0x60) are set
  bad_max_bits = 42,              // the .Z header's largest code width is outside 9..16
  past_full_nine_bit_table = 43,  // a .Z code after a 9-bit table filled, laid out two ways
};
// Success is ok for the encoders, the frame decoder and the .Z reader, and
// end_of_stream for the headerless decoder: the latter says more, that the
// end code was found inside the input.

// What a status was met in: cut_short, bad_code and trailing_data read
// differently in a headerless stream, a frame and a .Z file.
enum class Source { stream, frame, z_file };

// A short English description of `status`, never null; with `source`, one
// that names what failed (the frame, the .Z data), else one true of every source.
const char* describe(Status status);
const char* describe(Status status, Source source);

}  // namespace alzw

#pragma GCC visibility pop
