#pragma once

namespace alzw {

// Keeps the memory a file's run frees for the next file's run instead of
// handing it back to the kernel at once: over many small files, trimming the
// heap after each and faulting it in again cost more than their coding.
void keep_freed_memory_between_files();

}  // namespace alzw
