#include "app/everyday/packed_input.h"

#include <cstdint>

#include "app/everyday/z_files.h"
#include "zformat/z_decoder.h"

namespace alzw {

namespace {

enum class Format { frame, z, neither };

// Reads as few of the first bytes as tell the format. A frame's first byte
// is left to be read; a .Z file's magic is read; a file that begins with 1F
// but is not a .Z file is no frame either, since a frame begins with A7.
Format sniff(FileReader& in, FrameRun& run) {
  if (in.peek() != kZMagic[0]) return Format::frame;
  std::uint8_t magic[sizeof kZMagic];
  if (in.read(magic) == sizeof magic && magic[1] == kZMagic[1]) return Format::z;
  if (in.failed()) {
    run.outcome = FrameRun::Outcome::read_failed;
    run.error_number = in.error_number;
  } else {
    run.outcome = FrameRun::Outcome::damaged;
    run.damage = Status::not_a_frame;
  }
  return Format::neither;
}

}  // namespace

FrameRun read_packed(FileReader& in, FileWriter& out, unsigned workers, std::uint64_t memory_limit,
                     Progress& progress) {
  FrameRun run;
  switch (sniff(in, run)) {
    case Format::frame:
      return read_frame(in, out, workers, memory_limit, progress);
    case Format::z:
      return read_z(in, out, progress);
    case Format::neither:
      break;
  }
  return run;
}

FrameRun list_packed(FileReader& in, std::vector<BlockInfo>* blocks) {
  FrameRun run;
  switch (sniff(in, run)) {
    case Format::frame:
      return list_frame(in, blocks);
    case Format::z: {
      Progress quiet;
      FileWriter none;
      return read_z(in, none, quiet);
    }
    case Format::neither:
      break;
  }
  return run;
}

}  // namespace alzw
