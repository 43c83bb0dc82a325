/*
 * Packs one file into another and reports settings and savings on the console. Settings are
 * checked before any file is opened, then chunks go from the reader through the encoder to the
 * writer. The result is 0 on success, and failures once coding is set up discard the output.
 */
#include <cstdio>

#include "alzw/alzw.h"
#include "app/chunks.h"
#include "app/file_open.h"
#include "app/report.h"
#include "app/runs.h"
#include "app/trace.h"

namespace alzw {

int run_compress(std::FILE* console, const char* input_path, const char* output_path,
                 const RunSettings& settings, const char* trace_path) {
  const RunValues v = convert_settings(settings);
  if (check_values(console, v) != 0) return 1;
  TraceFile trace;
  trace.console = console;
  if (trace_path != nullptr && trace.open(trace_path, input_path, output_path) != 0) return 1;

  Encoder encoder;
  RunFiles files;
  files.console = console;
  std::fprintf(console, "%s ", input_path);
  if (files.open(input_path, output_path, OutputKind::packed) != 0) return 1;
  if (trace_path != nullptr) encoder.set_observer(trace.observer());
  ChunkReader reader;
  reader.file = files.input.file;
  ChunkWriter writer;
  writer.file = files.output.file;
  if (encoder.start(to_settings(v)) != Status::ok || !reader.allocate() || !writer.allocate()) {
    std::fprintf(console, "Fatal error allocating table space!\n");
    files.discard_output();
    return 1;
  }
  if (v.adaptive == 1) std::fprintf(console, "mod.");
  std::fprintf(console, "\t\t[ %d %d %d %d %d ] ", v.max_width, v.keep_threshold, v.keep_width,
               v.check_interval, v.trigger_level);
  std::fprintf(console, "\t\t\t");

  InBuffer in;
  OutBuffer out = writer.space();
  // `out` is carried over from chunk to chunk and written only when full, so the last part stays
  // in it until flush.
  while (reader.next(in)) {
    while (encoder.compress(in, out) == Status::needs_output) writer.write(out);
  }
  // next() returns false both at the end and on an error. This check comes before finish, so a
  // partly read input is not completed as if whole.
  if (reader.failed) {
    std::fprintf(console, "Fatal error reading input file.\n");
    files.discard_output();
    return 1;
  }
  while (encoder.finish(out) == Status::needs_output) writer.write(out);
  // Closing is checked too, as buffered data may fail to reach the disk only then.
  if (!writer.flush(out) || files.output.close() != 0) {
    std::fprintf(console, "Fatal error writing output file.\n");
    files.discard_output();
    return 1;
  }
  char percent[64];
  format_savings(savings_percent(encoder.plain_bits(), encoder.packed_bits()), percent,
                 sizeof percent);
  std::fprintf(console, "%s\n", percent);
  return trace.finish();
}

}  // namespace alzw
