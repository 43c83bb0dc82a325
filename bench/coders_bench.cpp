// The coders' own speed: every file of a corpus folder compressed and restored in memory with
// the one-shot calls of alzw.h, in four modes, with no file I/O inside the timing.
//
//   alzw_coders_bench [--corpus=DIR] [Google Benchmark flags]
//
// The folder is --corpus=DIR, else $ALZW_BENCH_CORPUS, else the build's ALZW_BENCH_CORPUS_DIR.
// bytes_per_second counts plain bytes (read by compress, written by decompress), by wall
// time. Each file is packed and restored once, and compared, before its first timing.

#include <alzw/alzw.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_corpus.h"

namespace {

struct Mode {
  const char* name;
  bool adaptive;
  int max_width;
};

// The other settings stay at their defaults: keep_threshold 0, keep_width 0, check_interval
// 10, trigger_level 0.
constexpr Mode modes[] = {
    {"NIE_16", false, 16}, {"TAK_16", true, 16}, {"NIE_12", false, 12}, {"TAK_12", true, 12}};

// One file in one mode; `packed` is filled by the first benchmark that needs it.
struct Case {
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> plain;
  alzw::Settings settings;
  std::vector<std::uint8_t> packed;
  bool prepared = false;
  std::string error;  // why the round trip failed; empty when it held

  // Packs and restores once, outside the timing; false (with `error`) when anything fails.
  bool prepare() {
    if (prepared) return error.empty();
    prepared = true;
    alzw::Status status = alzw::compress(*plain, settings, packed);
    if (status != alzw::Status::ok) {
      error = std::string("compress: ") + alzw::describe(status);
      return false;
    }
    std::vector<std::uint8_t> restored;
    status = alzw::decompress(packed, settings, restored);
    if (status != alzw::Status::end_of_stream) {
      error = std::string("decompress: ") + alzw::describe(status);
    } else if (restored != *plain) {
      error = "the restored bytes differ from the file";
    }
    return error.empty();
  }

  void report(benchmark::State& state) const {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain->size()));
    state.counters["plain_MB"] = static_cast<double>(plain->size()) / 1e6;
    state.counters["packed_%"] =
        plain->empty() ? 0.0 : 100.0 * static_cast<double>(packed.size()) / plain->size();
  }
};

void compress_case(benchmark::State& state, Case* c) {
  if (!c->prepare()) {
    state.SkipWithError(c->error.c_str());
    return;
  }
  std::vector<std::uint8_t> out;
  out.reserve(c->packed.size());
  for (auto _ : state) {
    const alzw::Status status = alzw::compress(*c->plain, c->settings, out);
    if (status != alzw::Status::ok) {
      state.SkipWithError(alzw::describe(status));
      return;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  c->report(state);
}

void decompress_case(benchmark::State& state, Case* c) {
  if (!c->prepare()) {
    state.SkipWithError(c->error.c_str());
    return;
  }
  std::vector<std::uint8_t> out;
  out.reserve(c->plain->size());
  for (auto _ : state) {
    const alzw::Status status = alzw::decompress(c->packed, c->settings, out);
    if (status != alzw::Status::end_of_stream) {
      state.SkipWithError(alzw::describe(status));
      return;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  c->report(state);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> paths;
  if (const int status = alzw::bench::start(argc, argv, "alzw_coders_bench", paths); status != 0) {
    return status;
  }

  // Cases live until the end of main; the benchmarks hold pointers to them.
  std::vector<std::unique_ptr<Case>> cases;
  for (const auto& path : paths) {
    auto plain = std::make_shared<std::vector<std::uint8_t>>();
    if (!alzw::bench::read_file(path, *plain)) {
      std::fprintf(stderr, "alzw_coders_bench: cannot read %s\n", path.c_str());
      return 1;
    }
    for (const Mode& mode : modes) {
      auto c = std::make_unique<Case>();
      c->file = path.filename().string();
      c->plain = plain;
      c->settings.adaptive = mode.adaptive;
      c->settings.max_width = mode.max_width;
      const std::string suffix = "/" + c->file + "/" + mode.name;
      benchmark::RegisterBenchmark(("compress" + suffix).c_str(), compress_case, c.get())
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("decompress" + suffix).c_str(), decompress_case, c.get())
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      cases.push_back(std::move(c));
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
