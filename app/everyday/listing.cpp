#include "app/everyday/listing.h"

#include <cinttypes>
#include <cstdio>

#include "app/everyday/options.h"

namespace alzw {

namespace {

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

}  // namespace

void Listing::print(const FrameRun& run, const std::vector<BlockInfo>& blocks,
                    const std::string& shown, bool verbose) {
  if (!heading) {
    std::printf("%-22s %7s %7s %14s %14s %8s  %-16s  %s\n", "settings", "blocks", "stored", "plain",
                "packed", "saved", "checksum", "name");
    heading = true;
  }
  add(run);
  if (run.z_file) {
    // A .Z file records no blocks and no check.
    const std::string settings = ".Z " + std::to_string(run.z_header.max_bits) + " bits" +
                                 (run.z_header.block_mode ? "" : ", no CLEAR");
    std::printf("%-22s %7s %7s %14" PRIu64 " %14" PRIu64 " %8s  %-16s  %s\n", settings.c_str(), "-",
                "-", run.plain, run.packed, saved_text(run.plain, run.packed).c_str(), "-",
                shown.c_str());
    return;
  }
  char checksum[32];
  if (run.frames == 1) {
    std::snprintf(checksum, sizeof checksum, "%016" PRIx64, run.checksum);
  } else {
    std::snprintf(checksum, sizeof checksum, "(%" PRIu64 " frames)", run.frames);
  }
  print_list_row(settings_text(run.header.settings), run.blocks, run.stored_blocks, run.plain,
                 run.packed, checksum, shown);
  // -v: the size the header records, then every block with the settings it
  // was coded with.
  if (verbose && run.header.content_size) {
    std::printf("  content size %" PRIu64 " (in the header)\n", *run.header.content_size);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockInfo& b = blocks[i];
    std::printf("  block %-8zu %-6s %-22s %10" PRIu32 " -> %10" PRIu32 "%s\n", i + 1,
                kind_name(b.kind),
                b.kind == BlockKind::coded ? settings_text(b.settings).c_str() : "-", b.plain_size,
                b.packed_size, b.own_settings ? "  (its own settings)" : "");
  }
}

void Listing::print_totals() const {
  if (files > 1) {
    print_list_row("", blocks, stored_blocks, plain, packed, "", "(totals)");
  }
}

void Listing::add(const FrameRun& run) {
  ++files;
  blocks += run.blocks;
  stored_blocks += run.stored_blocks;
  plain += run.plain;
  packed += run.packed;
}

}  // namespace alzw
