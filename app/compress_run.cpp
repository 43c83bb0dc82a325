#include <cstdio>
#include <optional>

#include "app/file_open.h"
#include "app/runs.h"
#include "app/trace.h"
#include "stream/code_stream.h"
#include "stream/console.h"
#include "table/coders.h"
#include "table/string_table.h"

namespace alzw {

int run_compress(const char* input_path, const char* output_path, const RunSettings& settings,
                 const char* trace_path) {
  const RunValues v = convert_settings(settings);
  if (check_values(v) != 0) return 1;
  std::optional<TraceFile> trace;
  if (trace_path != nullptr) trace.emplace(trace_path);

  RunFiles files;
  if (files.open_input(input_path, output_path, trace ? &*trace : nullptr) != 0) return 1;
  std::fprintf(console(), "%s ", input_path);
  if (files.open_output(output_path, OutputKind::packed) != 0) return 1;

  CodeStream stream;
  StringTable table(v.max_width);
  if (table.setup(v.adaptive, static_cast<std::uint32_t>(v.keep_threshold), v.keep_width,
                  v.check_interval, v.trigger_level) != 0) {
    return 1;  // the table has said so
  }
  if (!stream.source.attach(files.input.file) || !stream.packed_out.attach(files.output.file())) {
    std::fprintf(console(), "Fatal error allocating table space!\n");
    return 1;
  }
  if (trace) {
    trace->start();
    stream.observer = trace->observer();
  }
  if (v.adaptive == 1) std::fprintf(console(), "mod.");
  std::fprintf(console(), "\t\t[ %d %d %d %d %d ] ", v.max_width, v.keep_threshold, v.keep_width,
               v.check_interval, v.trigger_level);
  std::fprintf(console(), "\t\t\t");

  const int coded = encode(stream, table);
  if (coded == 1) {
    std::fprintf(console(), "Fatal error reading input file.\n");
    files.end_failed_run();
    return 1;
  }
  // A packed file is useful only whole: none is left behind after a failure.
  if (coded != 0 || !stream.packed_out.flush() || files.output.commit() != 0) {
    std::fprintf(console(), "Fatal error writing output file.\n");
    files.end_failed_run();
    return 1;
  }
  stream.print_savings();
  return trace ? trace->finish() : 0;
}

}  // namespace alzw
