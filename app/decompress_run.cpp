#include <cstdio>

#include "app/file_open.h"
#include "app/runs.h"
#include "app/trace.h"
#include "stream/code_stream.h"
#include "stream/console.h"
#include "table/coders.h"
#include "table/string_table.h"

namespace alzw {

int run_decompress(const char* input_path, const char* output_path, int count,
                   const RunSettings& settings, const char* trace_path) {
  const RunValues v = convert_settings(count, settings);
  if (check_values(v) != 0) return 1;
  TraceFile trace;
  if (trace_path != nullptr && trace.open(trace_path, input_path, output_path) != 0) return 1;

  CodeStream stream;
  StringTable table(v.max_width);
  RunFiles files;
  if (files.open(input_path, output_path, OutputKind::plain) != 0) return 1;
  if (table.setup(v.adaptive, static_cast<std::uint32_t>(v.keep_threshold), v.keep_width,
                  v.check_interval, v.trigger_level) != 0) {
    return 1;
  }

  stream.packed_in.attach(files.input.file);
  // A larger buffer keeps more output as history, for the decoder to copy
  // strings from.
  stream.sink.attach(files.output.file, 1 << 19);
  if (trace_path != nullptr) stream.observer = trace.observer();
  const DecodeStatus status = decode(stream, table);

  // The bytes restored so far stay, whatever ended the decoding.
  const bool written = stream.sink.flush() && files.output.close() == 0;
  const int traced = trace.finish();
  if (stream.packed_in.failed) {
    std::fprintf(console(), "Fatal error reading input file.\n");
    return 1;
  }
  if (!written) {
    std::fprintf(console(), "Fatal error writing output file.\n");
    return 1;
  }
  if (status == DecodeStatus::expansion_failed) return 1;
  if (status == DecodeStatus::cut_short) {
    std::fprintf(console(), "Fatal error: packed file ends before its end code.\n");
    return 1;
  }
  return traced;
}

}  // namespace alzw
