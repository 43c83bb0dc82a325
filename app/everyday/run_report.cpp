#include "app/everyday/run_report.h"

#include <cinttypes>
#include <cstdio>

#include "app/everyday/say.h"

namespace alzw {

namespace {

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

}  // namespace

bool report_outcome(const FrameRun& run, const std::string& shown, const std::string& out_shown,
                    std::uint64_t memory_limit) {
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
      if (run.damage == Status::memory_limit) {
        say(shown, "a block of " + size_text(run.refused_block_size) + " needs " +
                       size_text(run.memory_needed) + " to restore, above the memory limit of " +
                       size_text(memory_limit) + " (raise it with --memory)");
        return false;
      }
      if (run.damage == Status::bad_block) {
        say(shown, std::string(describe(run.damage)) + " " +
                       std::to_string(run.damaged_block.number) + " at byte " +
                       std::to_string(run.damaged_block.offset));
        return false;
      }
      // Only the writer meets a size that differs from its own header's.
      say(shown, run.damage == Status::size_mismatch
                     ? "file changed size while it was read"
                     : describe(run.damage, run.z_file ? Source::z_file : Source::frame));
      return false;
  }
  return false;
}

void report_saved(const FrameRun& run, bool packed, const std::string& shown,
                  const std::string& output_name) {
  const std::uint64_t plain = run.plain;
  const std::uint64_t frame = run.packed;
  const double saved = plain == 0 ? 0.0 : 100.0 * (1.0 - static_cast<double>(frame) / plain);
  const bool to_stdout = output_name == "-";
  std::fprintf(stderr, "%s: %.2f%% saved, %" PRIu64 " -> %" PRIu64 " bytes%s%s\n", shown.c_str(),
               saved, packed ? plain : frame, packed ? frame : plain, to_stdout ? "" : ", wrote ",
               to_stdout ? "" : output_name.c_str());
}

}  // namespace alzw
