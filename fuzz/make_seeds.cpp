// Writes the seed corpus of the fuzz targets: small plain files of the kinds
// that reach different paths (empty, one byte, repeats, text, noise), alone
// for the round trip, packed for the decoder, with a second, different set of
// settings for the mismatch target, and with the bytes that choose the cuts
// for the streaming target.
//
//   alzw_make_seeds fuzz/seeds

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

using alzw::Settings;
using alzw::fuzz::Bytes;

// A fixed linear congruential sequence, so that the seeds never change.
struct Sequence {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

Bytes text_like(std::size_t n) {
  static const char* const words[] = {"the ", "table ",  "code ", "width ", "prune ", "of ",
                                      "and ", "string ", "to ",   "bits ",  "a ",     "is\n"};
  Sequence seq{7};
  Bytes out;
  while (out.size() < n) {
    const std::string w = words[seq.next() % 12];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

Bytes noise(std::size_t n) {
  Sequence seq{42};
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(seq.next());
  return out;
}

// Stretches of text and of noise over 96 byte values, in turns.
Bytes wide_input(std::size_t n) {
  const Bytes text = text_like(5000);
  Sequence seq{99};
  Bytes out;
  while (out.size() < n) {
    const std::size_t start = seq.next() % 4000;
    out.insert(out.end(), text.begin() + static_cast<long>(start),
               text.begin() + static_cast<long>(start + 300));
    for (int i = 0; i < 1000; ++i) out.push_back(static_cast<std::uint8_t>(' ' + seq.next() % 96));
  }
  out.resize(n);
  return out;
}

Bytes all_bytes() {
  Bytes out(256);
  for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

Bytes one_run(std::size_t n) {
  Bytes out(n, 'a');
  out.insert(out.end(), 50, 'b');
  return out;
}

struct Named {
  std::string name;
  Bytes plain;
};

struct Configuration {
  std::string name;
  Settings settings;
};

Settings make(int adaptive, int max_width, std::uint32_t threshold, std::int32_t keep_width,
              std::int32_t interval, std::int32_t trigger) {
  return Settings{adaptive == 1, max_width, threshold, keep_width, interval, trigger};
}

void write(const std::filesystem::path& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

Bytes concat(const Settings& s, const Bytes& rest) {
  const auto head = alzw::fuzz::settings_bytes(s);
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alzw_make_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const char* target : {"decode", "round_trip", "mismatch", "stream", "frame_stream"}) {
    std::filesystem::create_directories(root / target);
  }

  const std::vector<Named> plains = {
      {"empty", {}},
      {"a", {'a'}},
      {"ab", {'a', 'b'}},
      {"tobe", {'T', 'O', 'B', 'E', 'O', 'R', 'N', 'O', 'T', 'T', 'O', 'B',
                'E', 'O', 'R', 'T', 'O', 'B', 'E', 'O', 'R', 'N', 'O', 'T'}},
      {"bytes", all_bytes()},
      {"run", one_run(600)},
      {"text", text_like(3000)},
      {"noise", noise(1500)},
  };
  // Plain, adaptive with the usual settings, and three that prune often
  // (every check, a narrow keep width, a raised threshold).
  const std::vector<Configuration> configurations = {
      {"nie12", make(0, 12, 0, 0, 10, 0)}, {"tak12", make(1, 12, 0, 0, 10, 0)},
      {"tak9", make(1, 9, 0, 0, 1, 1)},    {"tak9k8", make(1, 9, 0, 8, 2, 0)},
      {"tak10", make(1, 10, 3, 0, 3, -5)}, {"nie16", make(0, 16, 0, 0, 10, 0)},
      {"nie24", make(0, 24, 0, 0, 10, 0)}, {"tak20", make(1, 20, 0, 0, 100, 0)},
  };

  for (const auto& plain : plains) {
    for (const auto& c : configurations) {
      const bool small = plain.plain.size() <= 256;
      // The short inputs with every setting; the long ones where they prune.
      if (!small && c.name != "tak9" && c.name != "tak9k8" && c.name != "tak10") continue;
      const std::string name = plain.name + "-" + c.name;
      const auto packed =
          alzw::fuzz::encode_memory(plain.plain.data(), plain.plain.size(), c.settings);
      write(root / "decode" / name, concat(c.settings, packed.packed));
      write(root / "round_trip" / name, concat(c.settings, plain.plain));
      // The stream target takes four bytes that choose its cuts.
      Bytes cuts = {0x5A, 0x17, static_cast<std::uint8_t>(name.size()), 0x03};
      cuts.insert(cuts.end(), plain.plain.begin(), plain.plain.end());
      write(root / "stream" / name, concat(c.settings, cuts));
    }
  }
  // A run long enough to fill a 9-bit table with one chain: 40 KB of plain
  // bytes, so only its packed form (a few hundred bytes) is a seed.
  const Bytes long_run = one_run(40000);
  for (const auto& c : {configurations[0], configurations[2]}) {
    const auto packed = alzw::fuzz::encode_memory(long_run.data(), long_run.size(), c.settings);
    write(root / "decode" / ("longrun-" + c.name), concat(c.settings, packed.packed));
  }

  // Enough varied bytes to fill a 16-bit table and prune it (libFuzzer is
  // given a -max_len that lets such inputs grow; see fuzz/run).
  const Bytes wide = wide_input(200000);
  const Configuration tak16{"tak16", make(1, 16, 0, 0, 10, 1)};
  write(root / "round_trip" / "wide-tak16", concat(tak16.settings, wide));
  // The same bytes pass 2^16 codes in a table of up to 24 bits.
  write(root / "round_trip" / "wide-nie24", concat(configurations[6].settings, wide));
  {
    Bytes rest(alzw::fuzz::kSettingsBytes);
    const auto head = alzw::fuzz::settings_bytes(configurations[5].settings);
    std::copy(head.begin(), head.end(), rest.begin());
    rest.insert(rest.end(), wide.begin(), wide.end());
    write(root / "mismatch" / "wide-tak16-nie16", concat(tak16.settings, rest));
  }

  // Pairs whose difference takes effect on the longer inputs.
  const std::vector<std::pair<Configuration, Configuration>> pairs = {
      {configurations[2], {"nie9", make(0, 9, 0, 0, 1, 1)}},
      {configurations[1], configurations[5]},
      {configurations[0], {"nie9", make(0, 9, 0, 0, 10, 0)}},
      {configurations[3], configurations[2]},
  };
  for (const auto& plain : plains) {
    if (plain.plain.size() < 256) continue;
    for (const auto& [a, b] : pairs) {
      Bytes rest(alzw::fuzz::kSettingsBytes);
      const auto head = alzw::fuzz::settings_bytes(b.settings);
      std::copy(head.begin(), head.end(), rest.begin());
      rest.insert(rest.end(), plain.plain.begin(), plain.plain.end());
      write(root / "mismatch" / (plain.name + "-" + a.name + "-" + b.name),
            concat(a.settings, rest));
    }
  }

  // The streaming frame coders: a level or settings, small blocks, both
  // worker counts and the seed of the cuts (the layout is the target's).
  struct FrameSeed {
    std::string name;
    int level;  // 0: the settings below
    Settings settings;
    bool auto_settings;
    std::uint16_t block_size_less_one;
    unsigned encoder_workers, decoder_workers;
    Bytes plain;
  };
  Bytes mixed = text_like(3000);
  const Bytes mixed_noise = noise(1500);
  mixed.insert(mixed.end(), mixed_noise.begin(), mixed_noise.end());
  const std::vector<FrameSeed> frame_seeds = {
      {"empty-l6", 6, {}, false, 4095, 0, 0, {}},
      {"bytes-l3-one-block", 3, {}, false, 65535, 0, 1, all_bytes()},
      {"text-tak9-blocks", 0, configurations[2].settings, false, 99, 2, 3, text_like(3000)},
      {"noise-l1-stored", 1, {}, false, 511, 1, 0, noise(1500)},
      {"mixed-l9-auto", 9, {}, true, 999, 3, 2, mixed},
      {"run-tak10-auto", 0, configurations[4].settings, true, 0, 4, 4, one_run(200)},
      {"text-tak20-blocks", 0, configurations[7].settings, false, 999, 2, 1, text_like(3000)},
  };
  for (const auto& f : frame_seeds) {
    const auto head = alzw::fuzz::settings_bytes(f.settings);
    Bytes seed = {static_cast<std::uint8_t>(f.level | (f.auto_settings ? 0x30 : 0))};
    seed.insert(seed.end(), head.begin(), head.end());
    const Bytes rest = {static_cast<std::uint8_t>(f.block_size_less_one & 0xFF),
                        static_cast<std::uint8_t>(f.block_size_less_one >> 8),
                        0,
                        static_cast<std::uint8_t>(f.encoder_workers | f.decoder_workers << 4),
                        0x5A,
                        0x17,
                        static_cast<std::uint8_t>(f.name.size()),
                        0x03};
    seed.insert(seed.end(), rest.begin(), rest.end());
    seed.insert(seed.end(), f.plain.begin(), f.plain.end());
    write(root / "frame_stream" / f.name, seed);
  }
  return 0;
}
