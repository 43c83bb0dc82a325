#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stream/code_stream.h"
#include "stream/console.h"
#include "table/string_table.h"

namespace alzw::fuzz {

namespace {

// A FILE* that collects what is written to it in memory.
struct MemoryWriter {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = nullptr;

  MemoryWriter() : file(open_memstream(&data, &size)) {
    if (file == nullptr) fault("open_memstream failed");
  }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;
  ~MemoryWriter() {
    if (file != nullptr) std::fclose(file);
    std::free(data);
  }

  Bytes take() {
    std::fflush(file);
    return Bytes(data, data + size);
  }
};

// A FILE* reading a byte range in place.
struct MemoryReader {
  std::FILE* file = nullptr;

  MemoryReader(const std::uint8_t* data, std::size_t size)
      : file(fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {
    if (file == nullptr) fault("fmemopen failed");
  }
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;
  ~MemoryReader() { std::fclose(file); }
};

int set_up(StringTable& table, const Settings& s) {
  return table.setup(s.adaptive, s.keep_threshold, s.keep_width, s.check_interval, s.trigger_level);
}

}  // namespace

Settings settings_from(const std::uint8_t* b) {
  Settings s;
  s.adaptive = b[0] & 1;
  s.max_width = 9 + ((b[0] >> 1) & 7);
  s.keep_threshold = b[1] < 128 ? b[1] : 0xFFFFFFFFu - (0xFFu - b[1]);
  s.keep_width = static_cast<std::int8_t>(b[2]);
  const std::int32_t interval = static_cast<std::int8_t>(b[3]);
  s.check_interval = interval == 0 ? INT32_MIN : interval;
  const std::int32_t trigger = static_cast<std::int8_t>(b[4]);
  s.trigger_level = (trigger >= -100 && trigger <= 100) ? trigger : trigger * 50;
  return s;
}

std::array<std::uint8_t, kSettingsBytes> settings_bytes(const Settings& s) {
  return {static_cast<std::uint8_t>((s.adaptive & 1) | ((s.max_width - 9) << 1)),
          static_cast<std::uint8_t>(s.keep_threshold), static_cast<std::uint8_t>(s.keep_width),
          static_cast<std::uint8_t>(s.check_interval), static_cast<std::uint8_t>(s.trigger_level)};
}

EncodeOutcome encode_memory(const std::uint8_t* data, std::size_t size, const Settings& s) {
  EncodeOutcome outcome;
  CodeStream stream;
  StringTable table(s.max_width);
  if (set_up(table, s) != 0) fault("table setup failed");
  MemoryReader in(data, size);
  MemoryWriter out;
  stream.source.attach(in.file);
  stream.packed_out.attach(out.file);
  outcome.status = encode(stream, table);
  if (!stream.packed_out.flush()) fault("writing the packed bytes failed");
  outcome.packed = out.take();
  outcome.packed_bits = stream.packed_bits;
  return outcome;
}

DecodeOutcome decode_memory(const std::uint8_t* data, std::size_t size, const Settings& s) {
  DecodeOutcome outcome;
  CodeStream stream;
  StringTable table(s.max_width);
  if (set_up(table, s) != 0) fault("table setup failed");
  MemoryReader in(data, size);
  MemoryWriter out;
  MemoryWriter messages;
  stream.packed_in.attach(in.file);
  stream.sink.attach(out.file);
  set_console(messages.file);
  outcome.status = decode(stream, table);
  set_console(nullptr);
  if (!stream.sink.flush()) fault("writing the plain bytes failed");
  outcome.plain = out.take();
  const Bytes text = messages.take();
  outcome.console.assign(text.begin(), text.end());
  return outcome;
}

void fault(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void check_console(const DecodeOutcome& outcome) {
  if (outcome.status != DecodeStatus::expansion_failed) {
    if (!outcome.console.empty()) fault("a decoding that did not fail printed a message");
    return;
  }
  unsigned code = 0;
  int end = 0;
  const char* text = outcome.console.c_str();
  if (std::sscanf(text, "%u Fatal error during code expansion.\n%n", &code, &end) != 1 ||
      static_cast<std::size_t>(end) != outcome.console.size() ||
      std::strchr(text, '\n') != text + end - 1) {
    fault("a failed decoding printed something other than one expansion message");
  }
  // Byte codes are always defined, so only a table code can be refused.
  if (code <= 255) fault("the decoder refused a byte code");
}

}  // namespace alzw::fuzz
