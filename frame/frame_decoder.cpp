#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "alzw/alzw.h"
#include "frame/block_window.h"
#include "parallel/thread_pool.h"

namespace alzw {

namespace {

constexpr unsigned kMostWorkers = 256;

void restore_work(const void*, BlockWindow::Slot& slot) {
  slot.status = restore_block(slot.info, slot.input, slot.output);
}

}  // namespace

struct FrameDecoder::Impl {
  FrameDecoderOptions options;
  std::unique_ptr<ThreadPool> pool;     // none with no workers
  std::unique_ptr<BlockWindow> window;  // after the pool: it goes first
  FrameReader reader;
  FrameChecksum running;            // this frame's, over the blocks as they come back
  std::vector<std::uint8_t> piece;  // a header or trailer piece, gathered
  std::vector<std::uint8_t> none;   // what take() restores: nothing, payloads go to the window
  bool filling = false;             // the window's free slot gathers a payload
  BlockWindow::Slot* draining = nullptr;  // the oldest block, taken back, being written
  std::size_t written = 0;
  // Damage the reader met: reported once the blocks before it are written.
  FrameStatus found = FrameStatus::ok;
  FrameStatus failed = FrameStatus::ok;  // reported, and again on every call
  bool ended = false;
  bool have_header = false;
  std::uint64_t frames = 0;
  std::uint64_t blocks = 0;
  std::uint64_t stored_blocks = 0;
  std::uint64_t frame_in = 0;
  std::uint64_t plain_out = 0;
  std::uint64_t checksum = 0;
  FrameHeader header;

  bool write_waiting(OutBuffer& out) {
    if (draining == nullptr) return true;
    const std::vector<std::uint8_t>& from = draining->output;
    const std::size_t n = std::min(from.size() - written, out.size - out.pos);
    if (n != 0) {
      std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, from.data() + written, n);
      out.pos += n;
      written += n;
      plain_out += n;
    }
    if (written < from.size()) return false;
    window->pop();
    draining = nullptr;
    written = 0;
    return true;
  }

  void take_oldest() {
    BlockWindow::Slot& slot = window->oldest();
    if (slot.status != FrameStatus::ok) {
      failed = slot.status;
      return;
    }
    running.update(slot.output);
    ++blocks;
    if (slot.info.kind == BlockKind::stored) ++stored_blocks;
    draining = &slot;
    written = 0;
  }

  // Moves up to `want` bytes of `in` onto the end of `to`. The room grows
  // with what arrives, never past what the piece needs, so a claimed size
  // costs memory only once its bytes are there.
  bool gather(InBuffer& in, std::size_t want, std::vector<std::uint8_t>& to) {
    const std::size_t n = std::min(want, in.size - in.pos);
    const auto* src = static_cast<const std::uint8_t*>(in.src) + in.pos;
    try {
      if (to.capacity() < to.size() + n) {
        to.reserve(std::min(to.size() + want, std::max(2 * to.capacity(), to.size() + n)));
      }
      to.insert(to.end(), src, src + n);
    } catch (...) {
      failed = FrameStatus::no_memory;
      return false;
    }
    in.pos += n;
    frame_in += n;
    return true;
  }

  FrameStatus step(InBuffer& in, OutBuffer& out, bool input_ended) {
    for (;;) {
      if (failed != FrameStatus::ok) return failed;
      if (!write_waiting(out)) return FrameStatus::needs_output;
      if (found != FrameStatus::ok) {
        if (window->empty()) {
          failed = found;
        } else {
          take_oldest();
        }
        continue;
      }
      if (ended) return FrameStatus::ok;
      if (reader.done()) {
        if (!window->empty()) {
          take_oldest();
          continue;
        }
        if (running.digest() != reader.stored_checksum()) {
          failed = FrameStatus::bad_checksum;
          continue;
        }
        ++frames;
        checksum = reader.stored_checksum();
        reader = FrameReader();
        running = FrameChecksum();
        ended = options.single_frame;
        continue;
      }
      const std::size_t wanted = reader.wanted();
      if (reader.part() == FrameReader::Part::payload) {
        if (!filling) {
          if (window->full()) {
            take_oldest();
            continue;
          }
          window->free_slot().input.clear();
          filling = true;
        }
        BlockWindow::Slot& slot = window->free_slot();
        if (!gather(in, wanted - slot.input.size(), slot.input)) continue;
        if (slot.input.size() == wanted) {
          slot.info = reader.block();
          reader.skip_payload();
          filling = false;
          window->submit();
          continue;
        }
        if (!input_ended) return FrameStatus::needs_input;
        filling = false;
        found = FrameStatus::cut_short;
        continue;
      }
      // After a whole frame, the input may end, or another frame follow.
      const bool between = frames != 0 && reader.frame_size() == 0;
      if (between && piece.empty() && in.pos == in.size) {
        if (!input_ended) return FrameStatus::needs_input;
        ended = true;
        continue;
      }
      if (!gather(in, wanted - piece.size(), piece)) continue;
      if (piece.size() < wanted && !input_ended) return FrameStatus::needs_input;
      FrameStatus status = reader.take(piece, none);  // a short piece: cut_short
      piece.clear();
      if (between && status == FrameStatus::not_a_frame) status = FrameStatus::trailing_data;
      // The first frame's header, once its last piece is taken.
      if (frames == 0 && status == FrameStatus::ok && !have_header &&
          reader.part() != FrameReader::Part::header) {
        header = reader.header();
        have_header = true;
      }
      found = status;
    }
  }
};

FrameDecoder::FrameDecoder() noexcept = default;
FrameDecoder::~FrameDecoder() = default;
FrameDecoder::FrameDecoder(FrameDecoder&&) noexcept = default;
FrameDecoder& FrameDecoder::operator=(FrameDecoder&&) noexcept = default;

FrameStatus FrameDecoder::start(const FrameDecoderOptions& options) {
  impl_.reset();
  try {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    const unsigned workers = std::min(options.workers, kMostWorkers);
    if (workers != 0) impl->pool = std::make_unique<ThreadPool>(workers);
    impl->window = std::make_unique<BlockWindow>(impl->pool.get(), restore_work, nullptr);
    if (!impl->window->ready()) return FrameStatus::no_memory;
    impl_ = std::move(impl);
  } catch (...) {
    return FrameStatus::no_memory;
  }
  return FrameStatus::ok;
}

FrameStatus FrameDecoder::decompress(InBuffer& in, OutBuffer& out, bool input_ended) {
  if (impl_ == nullptr) return FrameStatus::not_started;
  return impl_->step(in, out, input_ended);
}

std::uint64_t FrameDecoder::frames() const {
  return impl_ ? impl_->frames : 0;
}
std::uint64_t FrameDecoder::blocks() const {
  return impl_ ? impl_->blocks : 0;
}
std::uint64_t FrameDecoder::stored_blocks() const {
  return impl_ ? impl_->stored_blocks : 0;
}
std::uint64_t FrameDecoder::frame_in() const {
  return impl_ ? impl_->frame_in : 0;
}
std::uint64_t FrameDecoder::plain_out() const {
  return impl_ ? impl_->plain_out : 0;
}
std::uint64_t FrameDecoder::checksum() const {
  return impl_ ? impl_->checksum : 0;
}

bool FrameDecoder::header_read() const {
  return impl_ && impl_->have_header;
}

const FrameHeader& FrameDecoder::header() const {
  static const FrameHeader kNone;
  return impl_ ? impl_->header : kNone;
}

}  // namespace alzw
