#pragma once

#include "stream/code_stream.h"
#include "table/string_table.h"

namespace alzw {

// Compresses stream.source into stream.packed_out with a table set up by
// StringTable::setup: the data codes, the final code and the end code in the
// widths the decoder will expect, and the uncounted padding. Prints nothing;
// the run prints the space saved once the output is known to be written.
// Returns 0, 1 when reading the input failed (stream.source.failed), or 2
// when writing the output failed: the input is then not read on.
int encode(CodeStream& stream, StringTable& table);

enum class DecodeStatus {
  done,              // the end code was read, and it lies inside the file
  cut_short,         // the end code came from the ones read past the end
  expansion_failed,  // a code the encoder cannot have written; message printed
  write_failed,      // the output could not be written; decoding stopped there
};

// Restores stream.sink from stream.packed_in with a table set up by
// StringTable::setup and the same settings as the compress run. On a code
// that no encoder can have written it prints "%d Fatal error during code
// expansion.\n" and stops; the bytes written until then stay.
DecodeStatus decode(CodeStream& stream, StringTable& table);

}  // namespace alzw
