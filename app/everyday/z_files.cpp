#include "app/everyday/z_files.h"

#include <cerrno>
#include <span>

#include "app/everyday/file_pieces.h"
#include "zformat/z_decoder.h"

namespace alzw {

namespace {

enum class Format { frame, z, neither };

// Reads as few of the first bytes as tell the format. A frame's first byte
// is put back; a .Z file's magic is read; a file that begins with 1F but
// is not a .Z file is no frame either, since a frame begins with A7.
Format sniff(std::FILE* in, FrameRun& run) {
  const int first = std::fgetc(in);
  if (first != kZMagic[0]) {
    if (first != EOF) std::ungetc(first, in);
    return Format::frame;
  }
  const int second = std::fgetc(in);
  if (second == kZMagic[1]) return Format::z;
  if (second == EOF && std::ferror(in)) {
    run.outcome = FrameRun::Outcome::read_failed;
    run.error_number = errno;
  } else {
    run.outcome = FrameRun::Outcome::damaged;
    run.damage = FrameStatus::not_a_frame;
  }
  return Format::neither;
}

FrameRun& z_failed(FrameRun& run, ZStatus status) {
  if (status == ZStatus::no_memory) {
    run.outcome = FrameRun::Outcome::no_memory;
  } else {
    run.outcome = FrameRun::Outcome::damaged;
    run.z_damage = status;
  }
  return run;
}

// Restores a .Z file whose magic was read already.
FrameRun read_z(std::FILE* in, std::FILE* out, Progress& progress) {
  FrameRun run;
  run.z_file = true;
  ZDecoder decoder;
  if (decoder.start() != ZStatus::ok) return z_failed(run, ZStatus::no_memory);
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  if (!allocate_pieces(input, output)) return z_failed(run, ZStatus::no_memory);
  OutBuffer room{output.data(), output.size(), 0};
  InBuffer from{kZMagic, sizeof kZMagic, 0};
  bool ended = false;
  // The stream is restored here, a piece at a time: what is restored is
  // all there is to show, the space saved included.
  const Progress::Watch watch = progress.watch({});
  for (;;) {
    const ZStatus status = decoder.decompress(from, room, ended);
    run.plain = decoder.plain_out();
    run.packed = decoder.packed_in();
    progress.publish(FrameProgress{run.packed, run.plain, run.plain, run.packed});
    if (room.pos != 0) {
      if (!write_all(out, {output.data(), room.pos}, run)) return run;
      room.pos = 0;
    }
    if (status == ZStatus::ok) break;
    if (status == ZStatus::needs_output) continue;
    if (status != ZStatus::needs_input) return z_failed(run, status);
    std::size_t got = 0;
    if (!read_some(in, input, got, run)) return run;
    ended = got < input.size();
    from = InBuffer{input.data(), got, 0};
  }
  run.z_header = decoder.header();
  return run;
}

}  // namespace

FrameRun read_packed(std::FILE* in, std::FILE* out, unsigned workers, std::uint64_t memory_limit,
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

FrameRun list_packed(std::FILE* in, std::vector<BlockInfo>* blocks) {
  FrameRun run;
  switch (sniff(in, run)) {
    case Format::frame:
      return list_frame(in, blocks);
    case Format::z: {
      Progress quiet;
      return read_z(in, nullptr, quiet);
    }
    case Format::neither:
      break;
  }
  return run;
}

}  // namespace alzw
