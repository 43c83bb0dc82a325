#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "alzw/alzw.h"
#include "app/nine/file_open.h"
#include "app/nine/runs.h"
#include "app/nine/trace.h"

namespace alzw {

namespace {

// Not 0, so that a script sees that part of the input was not restored; not
// 1, whose runs leave no output: this one keeps what precedes the end code.
constexpr int kExitTrailing = 2;

}  // namespace

int run_decompress(std::FILE* console, const char* input_path, const char* output_path,
                   const Settings& settings, const char* trace_path, unsigned threads,
                   std::uint64_t trace_every) {
  if (check_settings(console, settings) != 0) return 1;
  std::optional<TraceFile> trace;
  if (trace_path != nullptr) trace.emplace(trace_path, trace_every, console);

  RunFiles files;
  files.console = console;
  if (files.open_input(input_path, output_path, trace ? &*trace : nullptr) != 0) return 1;
  if (files.open_output(output_path, OutputKind::plain) != 0) return 1;

  Decoder decoder;
  decoder.set_threads(threads);
  FileReader& reader = files.input;
  FileWriter& writer = files.writer;
  if (decoder.start(settings) != Status::ok || !files.allocate_pieces()) {
    std::fprintf(console, "Fatal error allocating table space!\n");
    return 1;
  }
  if (trace) {
    trace->start();
    decoder.set_observer(trace->observer());
  }

  InBuffer in;
  OutBuffer out = writer.space();
  bool ended = !reader.next(in);
  bool writing = true;
  Status status;
  for (;;) {
    status = decoder.decompress(in, out, ended);
    if (status == Status::needs_output) {
      writing = writer.write(out);
      if (!writing) break;
    } else if (status == Status::needs_input) {
      ended = !reader.next(in);
    } else {
      break;
    }
  }
  if (status == Status::bad_code) {
    std::fprintf(console, "%d Fatal error during code expansion.\n",
                 static_cast<int>(decoder.bad_code_value()));
  }
  // Bytes after the stream's end are counted to the input's end: a second
  // stream appended, or a file decoded with settings whose end code came early.
  std::uint64_t after_end = 0;
  if (status == Status::end_of_stream) {
    after_end = decoder.trailing().size() + (in.size - in.pos);
    while (!ended && reader.next(in)) after_end += in.size;
  }

  // A restored file is renamed into place only whole and checked; a direct
  // output (standard output, a device) keeps what it got, for salvage.
  const bool decoded = status == Status::end_of_stream && !reader.failed();
  bool written = writing && writer.write(out);
  if (decoded && written) {
    written = files.output.commit() == 0;
  } else {
    files.output.end_failed_run();
  }
  const int traced = trace ? trace->finish() : 0;
  if (reader.failed()) {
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
  if (after_end == 0) return traced;
  std::fprintf(console, "Warning: ignored %" PRIu64 " %s after the end of the packed data.\n",
               after_end, after_end == 1 ? "byte" : "bytes");
  return traced != 0 ? traced : kExitTrailing;
}

}  // namespace alzw
