/*
 * Restores a packed file, using settings supplied by the caller. The decoder drives the loop: its
 * status decides whether to write a full buffer, read the next chunk or stop. Unlike packing, a
 * failed decoding keeps its output, and the causes are then reported in a fixed order.
 */
#include <cstdio>

#include "alzw/alzw.h"
#include "app/chunks.h"
#include "app/file_open.h"
#include "app/runs.h"
#include "app/trace.h"

namespace alzw {

int run_decompress(std::FILE* console, const char* input_path, const char* output_path,
                   const RunSettings& settings, const char* trace_path) {
  const RunValues v = convert_settings(settings);
  if (check_values(console, v) != 0) return 1;
  TraceFile trace;
  trace.console = console;
  if (trace_path != nullptr && trace.open(trace_path, input_path, output_path) != 0) return 1;

  Decoder decoder;
  RunFiles files;
  files.console = console;
  if (files.open(input_path, output_path, OutputKind::plain) != 0) return 1;
  if (trace_path != nullptr) decoder.set_observer(trace.observer());
  ChunkReader reader;
  reader.file = files.input.file;
  ChunkWriter writer;
  writer.file = files.output.file;
  if (decoder.start(to_settings(v)) != Status::ok || !reader.allocate() || !writer.allocate()) {
    std::fprintf(console, "Fatal error allocating table space!\n");
    return 1;
  }

  InBuffer in;
  OutBuffer out = writer.space();
  // An empty input sets this at once, so the decoder is told from its first call that nothing
  // follows.
  bool ended = !reader.next(in);
  Status status;
  for (;;) {
    status = decoder.decompress(in, out, ended);
    if (status == Status::needs_output) {
      writer.write(out);
    } else if (status == Status::needs_input) {
      // `in` is refilled only when the decoder asks, so no unread bytes are lost while output is
      // being written.
      ended = !reader.next(in);
    } else {
      break;
    }
  }
  if (status == Status::bad_code) {
    std::fprintf(console, "%d Fatal error during code expansion.\n",
                 static_cast<int>(decoder.bad_code_value()));
  }

  // The bytes restored so far stay, whatever ended the decoding.
  const bool written = writer.flush(out) && files.output.close() == 0;
  // Runs before the checks below, so the trace is finished even if one of them returns 1. Its own
  // result counts only when nothing else failed.
  const int traced = trace.finish();
  if (reader.failed) {
    std::fprintf(console, "Fatal error reading input file.\n");
    return 1;
  }
  if (!written) {
    std::fprintf(console, "Fatal error writing output file.\n");
    return 1;
  }
  if (status == Status::bad_code) return 1;
  if (status == Status::cut_short) {
    std::fprintf(console, "Fatal error: packed file ends before its end code.\n");
    return 1;
  }
  return traced;
}

}  // namespace alzw
