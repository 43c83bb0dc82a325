// The prune alone, per call: for each file of a corpus folder and each width, a table is built
// as the coders build it (codes counted as they are written, pruned whenever the table fills),
// the table before its fourth prune is kept, and that prune is timed again and again on a fresh
// copy, on the decoder's side and on the encoder's.
//
//   alzw_prune_bench [--corpus=DIR] [Google Benchmark flags]
//
// The folder is --corpus=DIR, else $ALZW_BENCH_CORPUS, else the build's ALZW_BENCH_CORPUS_DIR.
// Counters: the entries the prune keeps and the roots it carries.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_corpus.h"
#include "codec/encoder_hash.h"
#include "codec/history.h"
#include "codec/prune.h"
#include "codec/string_table.h"

namespace {

using namespace alzw;

// One coder's table and what a prune works with.
struct Tables {
  StringTable table;
  PruneSpace space;
  EncoderHash hash;
  ZeroedArray<StringSpot> spots;

  explicit Tables(int max_width) {
    table.setup(Settings{true, max_width, 0, 0, 10, 0});
    const auto n = static_cast<std::size_t>(table.slot_count);
    space.setup(n);
    hash.setup(max_width, table.slot_count, DirectCells::none);
    spots.allocate(n);
    for (std::size_t code = 0; code < 256; ++code) spots[code].length = 1;
  }
};

// A table as it stood before a prune.
struct Snapshot {
  std::vector<std::int32_t> prefixes;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> counts;
  std::vector<std::uint32_t> counted;
  std::vector<StringSpot> spots;
  TableState state;
  std::uint32_t threshold = 0;

  void take(const Tables& t) {
    prefixes = t.table.entry_prefix;
    bytes = t.table.entry_byte;
    counts = t.table.use_count;
    counted.assign(t.table.counted.data(), t.table.counted.data() + t.table.counted.size());
    spots.assign(t.spots.data(), t.spots.data() + t.spots.size());
    state = t.table.state;
    threshold = t.table.keep_threshold;
  }

  void restore(Tables& t) const {
    t.table.entry_prefix = prefixes;
    t.table.entry_byte = bytes;
    t.table.use_count = counts;
    std::copy(counted.begin(), counted.end(), t.table.counted.data());
    std::copy(spots.begin(), spots.end(), t.spots.data());
    t.table.state = state;
    t.table.keep_threshold = threshold;
  }
};

// Codes `data` with prunes at every fill and keeps the table before prune number `wanted`
// (from 0), or before the last one there was; false when the table never fills.
bool table_before_prune(const std::vector<std::uint8_t>& data, int max_width, int wanted,
                        Snapshot& snapshot) {
  Tables t(max_width);
  StringTable& table = t.table;
  int prunes = 0;
  std::uint32_t current = data.empty() ? 0 : data[0];
  std::uint32_t position = 1;  // where the current string starts, as a spot's position
  for (std::size_t i = 1; i < data.size() && prunes <= wanted; ++i) {
    const std::int32_t code = t.hash.find_code(table, current, data[i]);
    if (code >= 0) {
      current = static_cast<std::uint32_t>(code);
      continue;
    }
    if (current > 255) table.count_use(current);
    std::uint32_t next = skip_all_ones(table.state.next_free);
    if (next <= table.last_code) {
      table.entry_prefix[next] = static_cast<std::int32_t>(current);
      table.entry_byte[next] = data[i];
      t.spots[next] = {position, t.spots[current].length + 1};
      t.hash.insert(table, current, data[i], next);
      table.state.next_free = next + 1;
      table.fit_width(std::uint64_t{next} + 2);
    } else {
      snapshot.take(t);
      prunes += 1;
      t.hash.forget(table);
      prune_decoder_table(table, t.space, t.spots.data());
      t.hash.rebuild(table);
    }
    position = static_cast<std::uint32_t>(i) + 1;
    current = data[i];
  }
  return prunes != 0;
}

struct Case {
  std::string name;
  int max_width;
  Snapshot snapshot;
};

void prune_case(benchmark::State& state, const Case* c, bool decoder) {
  Tables t(c->max_width);
  std::uint32_t roots = 0;
  std::uint32_t entries = 0;
  for (auto _ : state) {
    c->snapshot.restore(t);
    if (!decoder) {
      t.hash.slots.clear();
      t.hash.rebuild(t.table);
    }
    const auto start = std::chrono::steady_clock::now();
    roots = decoder ? prune_decoder_table(t.table, t.space, t.spots.data())
                    : prune_encoder_table(t.table, t.space, t.hash);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    entries = t.table.state.next_free - 256;
  }
  state.counters["roots"] = roots;
  state.counters["entries"] = entries;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> paths;
  if (const int status = alzw::bench::start(argc, argv, "alzw_prune_bench", paths); status != 0) {
    return status;
  }

  std::vector<std::unique_ptr<Case>> cases;
  for (const auto& path : paths) {
    std::vector<std::uint8_t> data;
    if (!alzw::bench::read_file(path, data)) {
      std::fprintf(stderr, "alzw_prune_bench: cannot read %s\n", path.c_str());
      return 1;
    }
    for (const int width : {12, 16, 18, 20}) {
      auto c = std::make_unique<Case>();
      c->max_width = width;
      c->name = path.filename().string() + "/" + std::to_string(width);
      if (!table_before_prune(data, width, 3, c->snapshot)) continue;
      for (const bool decoder : {true, false}) {
        const std::string name = std::string(decoder ? "decoder/" : "encoder/") + c->name;
        benchmark::RegisterBenchmark(name.c_str(), prune_case, c.get(), decoder)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
      }
      cases.push_back(std::move(c));
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
