#include "app/everyday/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alzw/alzw.h"
#include "app/everyday/attributes.h"
#include "app/everyday/frame_files.h"
#include "app/everyday/job_files.h"
#include "app/everyday/listing.h"
#include "app/everyday/options.h"
#include "app/everyday/output_name.h"
#include "app/everyday/packed_input.h"
#include "app/everyday/progress.h"
#include "app/everyday/run_report.h"
#include "app/everyday/say.h"
#include "app/everyday/walk.h"
#include "app/file_pump.h"
#include "app/output_file.h"
#include "app/standard_streams.h"
#include "app/thread_count.h"
#include "app/usage.h"

namespace alzw {

namespace {

constexpr int kExitUsage = 2;

// One FILE of the command line, from its opening to its output's rename.
struct FileJob {
  const EverydayOptions& options;
  const FrameOptions& coding;  // the frame, --auto and the workers
  Progress& progress;          // the command line's display
  FileInput input;
  std::string output_name;  // "-" for standard output, empty for none

  int run(Listing& listing) {
    if (!input.name_accepted() || !name_output(options, input.name, input.shown, output_name) ||
        !input.open(options)) {
      return 1;
    }
    if (options.mode == FrontMode::list) return list(listing);
    progress.start(input.shown, input.size(), options.verbosity > 0);
    if (options.mode == FrontMode::test) return test();
    OutputFile output;
    if (!open_output(options, input, output_name, output)) return 1;
    FileWriter writer;
    writer.fd = output.fd();
    const bool packing = options.mode == FrontMode::compress;
    const FrameRun run =
        packing ? write_frame(input.reader, writer, coding, options.content_size, progress)
                : read_packed(input.reader, writer, coding.workers, options.memory_limit, progress);
    progress.finish();
    if (input.from_stdin() && input.reader.ended) note_standard_input_ended();
    if (!report_outcome(run, input.shown, shown_output(output_name), options.memory_limit)) {
      output.end_failed_run();
      return 1;
    }
    copy_attributes(input, output);
    if (!commit_output(output, output_name)) return 1;
    if (options.verbosity > 1) report_saved(run, packing, input.shown, output_name);
    if (options.remove_input && !input.from_stdin() && output_name != "-" &&
        unlink(input.name.c_str()) != 0) {
      say_errno(input.shown, "cannot remove", errno);
      return 1;
    }
    return 0;
  }

  int test() {
    FileWriter none;
    const FrameRun run =
        read_packed(input.reader, none, coding.workers, options.memory_limit, progress);
    progress.finish();
    if (!report_outcome(run, input.shown, "", options.memory_limit)) return 1;
    if (options.verbosity > 1) std::fprintf(stderr, "%s: OK\n", input.shown.c_str());
    return 0;
  }

  int list(Listing& listing) {
    const bool verbose = options.verbosity > 1;
    std::vector<BlockInfo> blocks;
    const FrameRun run = list_packed(input.reader, verbose ? &blocks : nullptr);
    if (!report_outcome(run, input.shown, "", options.memory_limit)) return 1;
    listing.print(run, blocks, input.shown, verbose);
    return 0;
  }
};

// The threads to code with. Compressing, the default is the most that fit
// the memory budget, and an explicit count over it is honoured with a
// warning; restoring keeps within its memory limit by itself.
unsigned choose_threads(const EverydayOptions& options, FrameOptions coding) {
  const unsigned cores = available_cores();
  if (options.mode != FrontMode::compress) return options.threads == 0 ? cores : options.threads;
  const std::uint64_t budget =
      options.memory_given ? options.memory_limit : default_memory_budget();
  if (options.threads == 0) return threads_within(coding, cores, budget);
  coding.workers = workers_for(options.threads);
  const std::uint64_t needed = frame_encoder_memory(coding);
  if (budget != 0 && needed > budget && options.verbosity > 0) {
    const auto mib = [](std::uint64_t bytes) {
      return static_cast<unsigned long long>((bytes + (1 << 20) - 1) >> 20);
    };
    std::fprintf(stderr, "alzw: -T %u needs about %llu MiB, over the memory budget of %llu%s\n",
                 options.threads, mib(needed),
                 static_cast<unsigned long long>(budget < (1 << 20) ? budget : budget >> 20),
                 budget < (1 << 20) ? " bytes" : " MiB");
  }
  return options.threads;
}

}  // namespace

int run_everyday(int argc, char** argv) {
  EverydayOptions options;
  std::string error;
  switch (parse_everyday_options(argc, argv, options, error)) {
    case Parsed::help:
      print_usage(stdout);
      return 0;
    case Parsed::version:
      std::printf("alzw %s\n", ALZW_VERSION);
      return 0;
    case Parsed::usage_error:
      std::fprintf(stderr, "alzw: %s\nTry 'alzw --help' for more information.\n", error.c_str());
      return kExitUsage;
    case Parsed::run:
      break;
  }
  FrameOptions coding;
  coding.header = options.frame;
  coding.auto_settings = options.auto_settings;
  coding.lookahead = options.lookahead;
  coding.workers = workers_for(choose_threads(options, coding));
  int status = 0;
  Listing listing;
  Progress progress;
  const auto run_job = [&](const std::string& name) {
    FileJob job{options, coding, progress, FileInput(name), ""};
    if (job.run(listing) != 0) status = 1;
  };
  // A walk packs what is not packed yet, and restores, tests or lists what
  // is; temporary files, links and the other files are passed over, said
  // only with -v.
  const auto visit = [&](const std::string& path, WalkEntry entry) {
    const bool packed = ends_with(path, options.suffix);
    const char* skipped = is_temporary_name(path)    ? "has the name of a temporary file"
                          : entry == WalkEntry::link ? "is a symbolic link"
                          : options.mode == FrontMode::compress && packed  ? "already packed"
                          : options.mode != FrontMode::compress && !packed ? "not packed"
                                                                           : nullptr;
    if (skipped == nullptr) {
      run_job(path);
    } else if (options.verbosity > 1) {
      say(path, std::string(skipped) + "; skipped");
    }
  };
  const auto unreadable = [&](const std::string& path, int error_number) {
    say_errno(path, "cannot read the folder", error_number);
    status = 1;
  };
  for (const std::string& name : options.files) {
    struct stat st {};
    if (options.recursive && name != "-" && lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      walk_folder(name, visit, unreadable);
    } else {
      run_job(name);
    }
  }
  listing.print_totals();
  if (std::fflush(stdout) != 0 && status == 0) {
    say("(stdout)", std::string("write error: ") + std::strerror(errno));
    status = 1;
  }
  return status;
}

}  // namespace alzw
