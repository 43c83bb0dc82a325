#include "app/everyday/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "alzw/alzw.h"
#include "app/everyday/frame_files.h"
#include "app/everyday/options.h"
#include "app/everyday/progress.h"
#include "app/everyday/walk.h"
#include "app/everyday/z_files.h"
#include "app/output_file.h"
#include "app/standard_streams.h"
#include "app/thread_count.h"
#include "app/usage.h"

namespace alzw {

namespace {

constexpr int kExitUsage = 2;

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() > suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void say(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "alzw: %s: %s\n", name.c_str(), reason.c_str());
}

// A size for a message: whole KiB, MiB or GiB when it is one, else MiB
// rounded up, or bytes below a KiB.
std::string size_text(std::uint64_t bytes) {
  const char* const units[] = {"GiB", "MiB", "KiB"};
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t unit = std::uint64_t{1} << (10 * (3 - i));
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + units[i];
  }
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

void say_errno(const std::string& name, const char* what, int error_number) {
  say(name, std::string(what) + ": " + std::strerror(error_number));
}

// What -l has listed so far, for the heading and the totals line.
struct Listing {
  bool heading = false;
  std::uint64_t files = 0;
  std::uint64_t blocks = 0;
  std::uint64_t stored_blocks = 0;
  std::uint64_t plain = 0;
  std::uint64_t packed = 0;

  // A .Z file's run counts no blocks.
  void add(const FrameRun& run) {
    ++files;
    blocks += run.blocks;
    stored_blocks += run.stored_blocks;
    plain += run.plain;
    packed += run.packed;
  }
};

// "-" when nothing is saved of an empty input, else the share saved.
std::string saved_text(std::uint64_t plain, std::uint64_t packed) {
  if (plain == 0) return "-";
  char saved[32];
  std::snprintf(saved, sizeof saved, "%.2f%%",
                100.0 * (1.0 - static_cast<double>(packed) / static_cast<double>(plain)));
  return saved;
}

void print_list_row(const std::string& settings, std::uint64_t blocks, std::uint64_t stored,
                    std::uint64_t plain, std::uint64_t packed, const std::string& checksum,
                    const std::string& name) {
  std::printf("%-22s %7" PRIu64 " %7" PRIu64 " %14" PRIu64 " %14" PRIu64 " %8s  %-16s  %s\n",
              settings.c_str(), blocks, stored, plain, packed, saved_text(plain, packed).c_str(),
              checksum.c_str(), name.c_str());
}

// On a terminal, asks whether `name` may be overwritten; true for an answer
// starting with y.
bool overwrite_confirmed(const std::string& name) {
  std::fprintf(stderr, "alzw: overwrite %s? (y/n) ", name.c_str());
  std::fflush(stderr);
  char answer[64];
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
    std::fputc('\n', stderr);
    return false;
  }
  return answer[0] == 'y' || answer[0] == 'Y';
}

// One FILE of the command line, from its opening to its output's rename.
struct FileJob {
  const EverydayOptions& options;
  const FrameOptions& coding;  // the frame, --auto and the workers
  unsigned workers;
  Progress& progress;       // the command line's display
  std::string input_name;   // "-" for standard input
  std::string shown;        // the name in messages
  std::string output_name;  // "-" for standard output, empty for none
  FileHandle input;
  struct stat input_stat {};
  bool input_regular = false;

  bool from_stdin() const { return input_name == "-"; }

  // Chooses the output's name; false (after the message) when there is none.
  bool choose_output() {
    const bool writes =
        options.mode == FrontMode::compress || options.mode == FrontMode::decompress;
    if (!writes) return true;
    if (options.to_stdout) {
      output_name.assign(1, '-');
    } else if (!options.output.empty()) {
      output_name = options.output;
    } else if (from_stdin()) {
      output_name.assign(1, '-');
    } else if (options.mode == FrontMode::compress) {
      if (ends_with(input_name, options.suffix)) {
        say(shown, "already has the " + options.suffix + " suffix; not packed again");
        return false;
      }
      output_name = input_name + options.suffix;
    } else {
      std::size_t suffix_size = options.suffix.size();
      if (!ends_with(input_name, options.suffix)) {
        if (!ends_with(input_name, kZSuffix)) {
          say(shown, "has no " + options.suffix + " suffix; name the output with -o or use -c");
          return false;
        }
        suffix_size = kZSuffix.size();
      }
      output_name = input_name.substr(0, input_name.size() - suffix_size);
    }
    return true;
  }

  bool open_input() {
    if (from_stdin()) {
      if (standard_descriptor_was_closed(STDIN_FILENO)) {
        say(shown, "standard input is closed");
        return false;
      }
      input.file = stdin;
      input.owned = false;
    } else {
      // Without -f a link is not followed, and a FIFO without a writer is
      // opened at once, so that it can be refused instead of waited for.
      const int careful = options.force ? 0 : O_NOFOLLOW | O_NONBLOCK;
      const int fd = ::open(input_name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | careful);
      if (fd < 0 && errno == ELOOP && !options.force) {
        say(shown, "is a symbolic link; not followed (use -f to follow it)");
        return false;
      }
      if (fd < 0) {
        say_errno(shown, "cannot open", errno);
        return false;
      }
      input.file = fdopen(fd, "rb");
      if (input.file == nullptr) {
        say_errno(shown, "cannot open", errno);
        ::close(fd);
        return false;
      }
    }
    if (from_stdin() && options.mode != FrontMode::compress && isatty(STDIN_FILENO) == 1) {
      say(shown, "will not read packed data from a terminal");
      return false;
    }
    if (fstat(fileno(input.file), &input_stat) != 0) {
      say_errno(shown, "cannot open", errno);
      return false;
    }
    input_regular = S_ISREG(input_stat.st_mode);
    if (S_ISDIR(input_stat.st_mode)) {
      say(shown, "is a directory");
      return false;
    }
    if (!from_stdin() && !input_regular && !options.force) {
      say(shown, "not a regular file (use -f to read it anyway)");
      return false;
    }
    return true;
  }

  // Opens the output: refused when it exists (without -f or a yes on the
  // terminal), is the input, or is a terminal for packed data.
  bool open_output(OutputFile& output) {
    const bool to_stdout = output_name == "-";
    const std::string out_shown = to_stdout ? "(stdout)" : output_name;
    struct stat existing {};
    bool replace = options.force;
    if (!to_stdout && lstat(output_name.c_str(), &existing) == 0 && !options.force &&
        !S_ISCHR(existing.st_mode)) {
      // The question is asked only where someone can answer it, and not
      // on the terminal the data comes from.
      if (from_stdin() || isatty(STDIN_FILENO) != 1) {
        say(out_shown, "already exists; not overwritten (use -f)");
        return false;
      }
      if (!overwrite_confirmed(output_name)) {
        say(out_shown, "not overwritten");
        return false;
      }
      replace = true;
    }
    const mode_t mode = input_regular ? (input_stat.st_mode & 0777) : default_file_mode();
    switch (output.open(output_name.c_str(), input_stat, mode)) {
      case OutputFile::Opened::same_as_input:
        say(out_shown, "is the input file");
        return false;
      case OutputFile::Opened::failed:
        say_errno(out_shown, "cannot create", errno);
        return false;
      case OutputFile::Opened::standard_output_closed:
        say(out_shown, "standard output is closed");
        return false;
      case OutputFile::Opened::ok:
        break;
    }
    // A file that appears at the name while this one is written is kept.
    output.replace = replace;
    if (options.mode == FrontMode::compress && isatty(fileno(output.file())) == 1) {
      say(out_shown, "will not write packed data to a terminal");
      output.discard();
      return false;
    }
    return true;
  }

  // Reports how a frame run ended; true when it succeeded.
  bool report(const FrameRun& run, const std::string& out_shown) {
    switch (run.outcome) {
      case FrameRun::Outcome::ok:
        return true;
      case FrameRun::Outcome::read_failed:
        say_errno(shown, "read error", run.error_number);
        return false;
      case FrameRun::Outcome::write_failed:
        say_errno(out_shown, "write error", run.error_number);
        return false;
      case FrameRun::Outcome::no_memory:
        say(shown, "out of memory");
        return false;
      case FrameRun::Outcome::damaged:
        if (run.z_file) {
          say(shown, describe(run.z_damage));
          return false;
        }
        if (run.damage == FrameStatus::memory_limit) {
          say(shown, "a block of " + size_text(run.refused_block_size) + " needs " +
                         size_text(run.memory_needed) + " to restore, above the memory limit of " +
                         size_text(options.memory_limit) + " (raise it with --memory)");
          return false;
        }
        if (run.damage == FrameStatus::bad_block) {
          say(shown, std::string(describe(run.damage)) + " " +
                         std::to_string(run.damaged_block.number) + " at byte " +
                         std::to_string(run.damaged_block.offset));
          return false;
        }
        // Only the writer meets a size that differs from its own header's.
        say(shown, run.damage == FrameStatus::size_mismatch ? "file changed size while it was read"
                                                            : describe(run.damage));
        return false;
    }
    return false;
  }

  // The output gets the input's owner, group and times before its rename,
  // so that the name never shows others.
  void keep_attributes(OutputFile& output) {
    if (!input_regular || from_stdin() || output.temp_path.empty()) return;
    std::fflush(output.file());
    const int fd = fileno(output.file());
    // The owner where the process may give it (as root), else the group
    // where it may.
    if (fchown(fd, input_stat.st_uid, input_stat.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), input_stat.st_gid) != 0) {
      // Neither: the output stays the process's own, which is no failure.
    }
    const struct timespec times[2] = {input_stat.st_atim, input_stat.st_mtim};
    futimens(fd, times);
  }

  int run(Listing& listing) {
    // Another run's output being written, or what one left: reading it would
    // pack or restore a part of a file under a name nobody asked for.
    if (!from_stdin() && is_temporary_name(input_name)) {
      say(shown, "has the name of a temporary file; not read (rename it to read it)");
      return 1;
    }
    if (!choose_output() || !open_input()) return 1;
    const std::uint64_t size = input_regular ? static_cast<std::uint64_t>(input_stat.st_size) : 0;
    if (options.mode == FrontMode::list) return list(listing);
    progress.start(shown, size, options.verbosity > 0);
    if (options.mode == FrontMode::test) {
      const FrameRun run =
          read_packed(input.file, nullptr, workers, options.memory_limit, progress);
      progress.finish();
      if (!report(run, "")) return 1;
      if (options.verbosity > 1) std::fprintf(stderr, "%s: OK\n", shown.c_str());
      return 0;
    }
    OutputFile output;
    if (!open_output(output)) return 1;
    const std::string out_shown = output_name == "-" ? "(stdout)" : output_name;
    const FrameRun run =
        options.mode == FrontMode::compress
            ? write_frame(input.file, output.file(), coding, options.content_size, progress)
            : read_packed(input.file, output.file(), workers, options.memory_limit, progress);
    progress.finish();
    if (!report(run, out_shown)) {
      // A direct output (standard output, a device) keeps what it got; a
      // file written aside is removed, so the name is as it was.
      if (output.temp_path.empty())
        output.commit();
      else
        output.discard();
      return 1;
    }
    keep_attributes(output);
    if (std::fflush(output.file()) != 0) {
      say_errno(out_shown, "write error", errno);
      return 1;
    }
    if (output.commit() != 0) {
      if (errno == EEXIST) {
        say(out_shown, "already exists; not overwritten (use -f)");
      } else {
        say_errno(out_shown, "write error", errno);
      }
      return 1;
    }
    if (options.verbosity > 1) {
      const std::uint64_t plain = run.plain;
      const std::uint64_t packed = run.packed;
      const double saved = plain == 0 ? 0.0 : 100.0 * (1.0 - static_cast<double>(packed) / plain);
      std::fprintf(stderr, "%s: %.2f%% saved, %" PRIu64 " -> %" PRIu64 " bytes%s%s\n",
                   shown.c_str(), saved, options.mode == FrontMode::compress ? plain : packed,
                   options.mode == FrontMode::compress ? packed : plain,
                   output_name == "-" ? "" : ", wrote ",
                   output_name == "-" ? "" : output_name.c_str());
    }
    if (options.remove_input && !from_stdin() && output_name != "-" &&
        unlink(input_name.c_str()) != 0) {
      say_errno(shown, "cannot remove", errno);
      return 1;
    }
    return 0;
  }

  int list(Listing& listing) {
    std::vector<BlockInfo> blocks;
    const FrameRun run = list_packed(input.file, options.verbosity > 1 ? &blocks : nullptr);
    if (!report(run, "")) return 1;
    if (!listing.heading) {
      std::printf("%-22s %7s %7s %14s %14s %8s  %-16s  %s\n", "settings", "blocks", "stored",
                  "plain", "packed", "saved", "checksum", "name");
      listing.heading = true;
    }
    char checksum[32];
    if (run.z_file) {
      // A .Z file records no blocks and no check.
      const std::string settings = ".Z " + std::to_string(run.z_header.max_bits) + " bits" +
                                   (run.z_header.block_mode ? "" : ", no CLEAR");
      std::printf("%-22s %7s %7s %14" PRIu64 " %14" PRIu64 " %8s  %-16s  %s\n", settings.c_str(),
                  "-", "-", run.plain, run.packed, saved_text(run.plain, run.packed).c_str(), "-",
                  shown.c_str());
      listing.add(run);
      return 0;
    }
    if (run.frames == 1) {
      std::snprintf(checksum, sizeof checksum, "%016" PRIx64, run.checksum);
    } else {
      std::snprintf(checksum, sizeof checksum, "(%" PRIu64 " frames)", run.frames);
    }
    print_list_row(settings_text(run.header.settings), run.blocks, run.stored_blocks, run.plain,
                   run.packed, checksum, shown);
    listing.add(run);
    // -v: the size the header records, then every block with the settings
    // it was coded with.
    if (options.verbosity > 1 && run.header.content_size) {
      std::printf("  content size %" PRIu64 " (in the header)\n", *run.header.content_size);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const BlockInfo& b = blocks[i];
      std::printf("  block %-8zu %-6s %-22s %10" PRIu32 " -> %10" PRIu32 "%s\n", i + 1,
                  kind_name(b.kind),
                  b.kind == BlockKind::coded ? settings_text(b.settings).c_str() : "-",
                  b.plain_size, b.packed_size, b.own_settings ? "  (its own settings)" : "");
    }
    return 0;
  }
};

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
  // One thread codes on the reading thread itself, with no worker to hand to.
  const unsigned threads = options.threads == 0 ? available_cores() : options.threads;
  coding.workers = threads <= 1 ? 0 : threads;
  int status = 0;
  Listing listing;
  Progress progress;
  const auto run_job = [&](const std::string& name) {
    FileJob job{options, coding, coding.workers, progress, name, name == "-" ? "(stdin)" : name, "",
                {},      {},     false};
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
  if (listing.files > 1) {
    print_list_row("", listing.blocks, listing.stored_blocks, listing.plain, listing.packed, "",
                   "(totals)");
  }
  if (std::fflush(stdout) != 0 && status == 0) {
    say("(stdout)", std::string("write error: ") + std::strerror(errno));
    status = 1;
  }
  return status;
}

}  // namespace alzw
