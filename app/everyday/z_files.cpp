#include "app/everyday/z_files.h"

#include "zformat/z_decoder.h"

namespace alzw {

FrameRun read_z(FileReader& in, FileWriter& out, Progress& progress) {
  FrameRun run;
  run.z_file = true;
  ZDecoder decoder;
  if (decoder.start() != Status::ok) return run.fail(Status::no_memory);
  if (!in.allocate(kPiece) || !out.allocate(kPiece)) return run.fail(Status::no_memory);
  OutBuffer room = out.space();
  InBuffer from{kZMagic, sizeof kZMagic, 0};
  bool ended = false;
  // The stream is restored here, a piece at a time: what is restored is
  // all there is to show, the space saved included.
  const Progress::Watch watch = progress.watch({});
  for (;;) {
    const Status status = decoder.decompress(from, room, ended);
    run.plain = decoder.plain_out();
    run.packed = decoder.packed_in();
    progress.publish(FrameProgress{run.packed, run.plain, run.plain, run.packed});
    if (room.pos != 0) {
      if (!run.write(out, room)) return run;
    }
    if (status == Status::ok) break;
    if (status == Status::needs_output) continue;
    if (status != Status::needs_input) return run.fail(status);
    if (!run.read(in, from)) return run;
    ended = in.ended;
  }
  run.z_header = decoder.header();
  return run;
}

}  // namespace alzw
