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

int run_decompress(const char* input_path, const char* output_path, const RunSettings& settings,
                   const char* trace_path) {
  const RunValues v = convert_settings(settings);
  if (check_values(v) != 0) return 1;
  std::optional<TraceFile> trace;
  if (trace_path != nullptr) trace.emplace(trace_path);

  RunFiles files;
  if (files.open_input(input_path, output_path, trace ? &*trace : nullptr) != 0) return 1;
  if (files.open_output(output_path, OutputKind::plain) != 0) return 1;

  CodeStream stream;
  StringTable table(v.max_width);
  // A larger output buffer keeps more output as history, for the decoder to
  // copy strings from.
  if (table.setup(v.adaptive, static_cast<std::uint32_t>(v.keep_threshold), v.keep_width,
                  v.check_interval, v.trigger_level) != 0) {
    return 1;  // the table has said so
  }
  if (!stream.packed_in.attach(files.input.file) ||
      !stream.sink.attach(files.output.file(), 1 << 19)) {
    std::fprintf(console(), "Fatal error allocating table space!\n");
    return 1;
  }
  if (trace) {
    trace->start();
    stream.observer = trace->observer();
  }
  const DecodeStatus status = decode(stream, table);

  // A restored file is renamed into place only whole and checked; a direct
  // output (standard output, a device) keeps what it got, for salvage.
  const bool decoded = status == DecodeStatus::done && !stream.packed_in.failed;
  bool written = status != DecodeStatus::write_failed && stream.sink.flush();
  if (decoded && written) {
    written = files.output.commit() == 0;
  } else {
    files.end_failed_run();
  }
  const int traced = trace ? trace->finish() : 0;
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
