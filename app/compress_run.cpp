#include <cstdio>

#include "app/file_open.h"
#include "app/runs.h"
#include "app/trace.h"
#include "stream/code_stream.h"
#include "stream/console.h"
#include "table/coders.h"
#include "table/string_table.h"

namespace alzw {

int run_compress(const char* input_path, const char* output_path, int count,
                 const RunSettings& settings, const char* trace_path) {
  const RunValues v = convert_settings(count, settings);
  if (check_values(v) != 0) return 1;
  TraceFile trace;
  if (trace_path != nullptr && trace.open(trace_path, input_path, output_path) != 0) return 1;

  CodeStream stream;
  StringTable table(v.max_width);
  RunFiles files;
  std::fprintf(console(), "%s ", input_path);
  if (files.open(input_path, output_path, OutputKind::packed) != 0) return 1;
  if (table.setup(v.adaptive, static_cast<std::uint32_t>(v.keep_threshold), v.keep_width,
                  v.check_interval, v.trigger_level) != 0) {
    files.discard_output();
    return 1;
  }
  if (v.adaptive == 1) std::fprintf(console(), "mod.");
  std::fprintf(console(), "\t\t[ %d %d %d %d %d ] ", v.max_width, v.keep_threshold, v.keep_width,
               v.check_interval, v.trigger_level);
  std::fprintf(console(), "\t\t\t");

  stream.source.attach(files.input.file);
  stream.packed_out.attach(files.output.file);
  if (trace_path != nullptr) stream.observer = trace.observer();
  if (encode(stream, table) != 0) {
    std::fprintf(console(), "Fatal error reading input file.\n");
    files.discard_output();
    return 1;
  }
  if (!stream.packed_out.flush() || files.output.close() != 0) {
    std::fprintf(console(), "Fatal error writing output file.\n");
    files.discard_output();
    return 1;
  }
  stream.print_savings();
  return trace.finish();
}

}  // namespace alzw
