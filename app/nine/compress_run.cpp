#include <cstdint>
#include <cstdio>
#include <optional>

#include "alzw/alzw.h"
#include "app/nine/file_open.h"
#include "app/nine/report.h"
#include "app/nine/runs.h"
#include "app/nine/trace.h"

namespace alzw {

int run_compress(std::FILE* console, const char* input_path, const char* output_path,
                 const Settings& settings, const char* trace_path, unsigned threads,
                 std::uint64_t trace_every) {
  if (check_settings(console, settings) != 0) return 1;
  std::optional<TraceFile> trace;
  if (trace_path != nullptr) trace.emplace(trace_path, trace_every, console);

  RunFiles files;
  files.console = console;
  if (files.open_input(input_path, output_path, trace ? &*trace : nullptr) != 0) return 1;
  std::fprintf(console, "%s ", input_path);
  if (files.open_output(output_path, OutputKind::packed) != 0) return 1;

  Encoder encoder;
  encoder.set_threads(threads);
  FileReader& reader = files.input;
  FileWriter& writer = files.writer;
  if (encoder.start(settings) != Status::ok || !files.allocate_pieces()) {
    std::fprintf(console, "Fatal error allocating table space!\n");
    return 1;
  }
  if (trace) {
    trace->start();
    encoder.set_observer(trace->observer());
  }
  if (settings.adaptive) std::fprintf(console, "mod.");
  std::fprintf(console, "\t\t[ %d %d %d %d %d ] ", settings.max_width,
               static_cast<std::int32_t>(settings.keep_threshold), settings.keep_width,
               settings.check_interval, settings.trigger_level);
  std::fprintf(console, "\t\t\t");

  // What each input chunk gives goes out before the next is read, so that a
  // write error stops the run within one chunk, however well the input packs.
  InBuffer in;
  OutBuffer out = writer.space();
  bool writing = true;
  while (writing && reader.next(in)) {
    while (writing && encoder.compress(in, out) == Status::needs_output)
      writing = writer.write(out);
    if (writing) writing = writer.write(out);
  }
  if (reader.failed()) {
    std::fprintf(console, "Fatal error reading input file.\n");
    files.output.end_failed_run();
    return 1;
  }
  while (writing && encoder.finish(out) == Status::needs_output) writing = writer.write(out);
  // A packed file is useful only whole: none is left behind after a failure.
  if (!writing || !writer.write(out) || files.output.commit() != 0) {
    std::fprintf(console, "Fatal error writing output file.\n");
    files.output.end_failed_run();
    return 1;
  }
  char percent[64];
  format_savings(savings_percent(encoder.plain_bits(), encoder.packed_bits()), percent,
                 sizeof percent);
  std::fprintf(console, "%s\n", percent);
  return trace ? trace->finish() : 0;
}

}  // namespace alzw
