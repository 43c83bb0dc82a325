#include "tests/memory_coding.h"

#include <cstdio>
#include <cstdlib>

#include "stream/console.h"

namespace alzw::test {

namespace {

// A FILE* that collects what is written to it in memory.
struct MemoryWriter {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);

  MemoryWriter() = default;
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;
  ~MemoryWriter() {
    if (file != nullptr) std::fclose(file);
    std::free(data);
  }

  Bytes take() {
    if (file == nullptr) return {};
    std::fflush(file);
    return Bytes(data, data + size);
  }
};

// A FILE* reading a byte range in place; an empty range reads /dev/null,
// since fmemopen may refuse a size of 0.
struct MemoryReader {
  std::FILE* file = nullptr;

  MemoryReader(const std::uint8_t* data, std::size_t size)
      : file(size == 0 ? std::fopen("/dev/null", "rb")
                       : fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {}
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;
  ~MemoryReader() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

int set_up(StringTable& table, const Settings& s) {
  return table.setup(s.adaptive, s.keep_threshold, s.keep_width, s.check_interval, s.trigger_level);
}

namespace {

// One coding over memory: `compress` picks the stream's plain input and
// packed output, or its packed input and plain output; `code` runs the coder.
template <typename Code>
MemoryOutcome run_in_memory(const std::uint8_t* data, std::size_t size, CheckObserver observer,
                            bool compress, Code code) {
  MemoryOutcome outcome;
  MemoryReader in(data, size);
  MemoryWriter out;
  MemoryWriter messages;
  CodeStream stream;
  ByteInput& input = compress ? stream.source : stream.packed_in;
  ByteOutput& output = compress ? stream.packed_out : stream.sink;
  input.attach(in.file);
  output.attach(out.file);
  stream.observer = observer;
  set_console(messages.file);
  code(stream, outcome);
  set_console(nullptr);
  outcome.written = output.flush();
  outcome.output = out.take();
  const Bytes text = messages.take();
  outcome.console.assign(text.begin(), text.end());
  outcome.plain_bits = stream.plain_bits;
  outcome.packed_bits = stream.packed_bits;
  return outcome;
}

}  // namespace

MemoryOutcome encode_in_memory(const std::uint8_t* data, std::size_t size, StringTable& table,
                               CheckObserver observer) {
  return run_in_memory(data, size, observer, true, [&](CodeStream& stream, MemoryOutcome& o) {
    o.encode_status = encode(stream, table);
  });
}

MemoryOutcome decode_in_memory(const std::uint8_t* data, std::size_t size, StringTable& table,
                               CheckObserver observer) {
  return run_in_memory(data, size, observer, false, [&](CodeStream& stream, MemoryOutcome& o) {
    o.decode_status = decode(stream, table);
  });
}

}  // namespace alzw::test
