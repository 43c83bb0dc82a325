#pragma once

namespace alzw {

// A standard descriptor closed by the caller would be handed to the first
// file opened, and a report line or a trace would land inside it; so 0, 1
// and 2 found closed are opened on /dev/null, and remembered as closed.
void open_closed_standard_descriptors();

// Whether descriptor `fd` (0, 1 or 2) was closed when the process started:
// data read from it or written to it would silently come from or go to
// /dev/null, so both forms refuse to carry data through it.
bool standard_descriptor_was_closed(int fd);

// Whether a file read from standard input met its end (^D on a terminal).
// A later input named "-" reads on, but a question asked there afterwards
// takes that end as its answer, as it did when both read one stdio stream.
void note_standard_input_ended();
bool standard_input_ended();

}  // namespace alzw
