// The streaming frame coders: their frames are the one-shot call's and the
// program's at every level, for any split of the buffers and any number of
// workers; the decoder restores them alike, frames one after another or one
// alone, reports damage only after every byte before it, and trusts no size
// a frame claims with memory it has not seen.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "frame/frame_layout.h"
#include "tests/helpers.h"

namespace alzw::test {
namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kPieces[] = {1, 7, kMiB};
constexpr unsigned kWorkers[] = {0, 1, 8};

#if defined(__SANITIZE_THREAD__)
constexpr bool kSlow = true;  // the same paths over less input
#else
constexpr bool kSlow = false;
#endif

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Coded {
  Bytes bytes;
  Status status = Status::ok;
};

// The encoder fed `in_piece` bytes at a time, with `out_piece` bytes of room a call.
Coded encode_pieces(const Bytes& input, const FrameOptions& options, std::size_t in_piece,
                    std::size_t out_piece) {
  Coded c;
  FrameEncoder encoder;
  c.status = encoder.start(options);
  if (c.status != Status::ok) return c;
  Bytes room(out_piece);
  const auto drain = [&](auto call) {
    Status status;
    do {
      OutBuffer out{room.data(), room.size(), 0};
      status = call(out);
      c.bytes.insert(c.bytes.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
    } while (status == Status::needs_output);
    return status;
  };
  for (std::size_t at = 0; at < input.size();) {
    InBuffer in{input.data() + at, std::min(in_piece, input.size() - at), 0};
    c.status = drain([&](OutBuffer& out) { return encoder.compress(in, out); });
    if (c.status != Status::needs_input) return c;
    at += in.pos;
  }
  c.status = drain([&](OutBuffer& out) { return encoder.finish(out); });
  if (c.status == Status::ok) {
    EXPECT_EQ(encoder.plain_in(), input.size());
    EXPECT_EQ(encoder.frame_out(), c.bytes.size());
  }
  return c;
}

struct Restored {
  Bytes bytes;
  Status status = Status::ok;
  std::size_t used = 0;  // input bytes taken
  std::uint64_t frames = 0;
  BlockPlace damaged;
};

// The decoder fed `in_piece` bytes at a time, the last piece marked as the
// input's end, with `out_piece` bytes of room a call.
Restored decode_pieces(const Bytes& frame, const FrameDecoderOptions& options, std::size_t in_piece,
                       std::size_t out_piece) {
  Restored r;
  FrameDecoder decoder;
  r.status = decoder.start(options);
  if (r.status != Status::ok) return r;
  Bytes room(out_piece);
  for (;;) {
    const std::size_t n = std::min(in_piece, frame.size() - r.used);
    InBuffer in{frame.data() + r.used, n, 0};
    const bool ended = r.used + n == frame.size();
    OutBuffer out{room.data(), room.size(), 0};
    r.status = decoder.decompress(in, out, ended);
    r.bytes.insert(r.bytes.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
    r.used += in.pos;
    if (r.status == Status::needs_output) continue;
    if (r.status != Status::needs_input || ended) break;
  }
  r.frames = decoder.frames();
  r.damaged = decoder.damaged_block();
  EXPECT_EQ(decoder.plain_out(), r.bytes.size());
  return r;
}

Bytes corpus_file(const char* name) {
  return read_file(std::filesystem::path(ALZW_CORPUS_DIR) / name);
}

bool have_corpus() {
  return !corpus_files().empty();
}

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(FrameCoder, EveryLevelWritesTheProgramsFrame) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus at " << ALZW_CORPUS_DIR;
  // Text, a photograph (stored blocks) and a table of numbers.
  for (const char* name : {"alice29.txt", "fireworks.jpeg", "kppkn.gtb"}) {
    const Bytes input = corpus_file(name);
    const std::string path = std::string(ALZW_CORPUS_DIR) + "/" + name;
    for (int level = kMinLevel; level <= kMaxLevel; ++level) {
      // The program records a file's size in the header.
      FrameOptions options = level_options(level);
      options.header.content_size = input.size();
      const Coded coded = encode_pieces(input, options, kMiB, kMiB);
      ASSERT_EQ(coded.status, Status::ok) << name << " -" << level;
      const ProgramResult program = run_program({"-c", "-" + std::to_string(level), path});
      ASSERT_EQ(program.exit_status, 0);
      EXPECT_TRUE(coded.bytes == bytes_of(program.out)) << name << " -" << level;
      Bytes one_shot;
      ASSERT_EQ(compress_frame(input, options, one_shot), Status::ok);
      EXPECT_TRUE(coded.bytes == one_shot) << name << " -" << level;
    }
  }
  // --auto after a level chooses among that level's candidates, the level's
  // own settings first.
  const Bytes input = corpus_file("alice29.txt");
  for (int level = kMinLevel; level <= kMaxLevel; ++level) {
    FrameOptions options = level_options(level);
    options.header.content_size = input.size();
    options.auto_settings = true;
    Bytes one_shot;
    ASSERT_EQ(compress_frame(input, options, one_shot), Status::ok);
    const ProgramResult program = run_program({"-c", "-" + std::to_string(level), "--auto",
                                               std::string(ALZW_CORPUS_DIR) + "/alice29.txt"});
    ASSERT_EQ(program.exit_status, 0);
    EXPECT_TRUE(one_shot == bytes_of(program.out)) << "-" << level << " --auto";
  }
}

TEST(FrameCoder, LevelsAndDefaults) {
  const FrameOptions level6 = level_options(kDefaultLevel);
  // The library's default header is the program's default level.
  EXPECT_EQ(FrameHeader{}.settings, level6.header.settings);
  EXPECT_EQ(FrameHeader{}.block_size, level6.header.block_size);
  EXPECT_EQ(level6.header.settings, (Settings{true, 18, 0, 0, 1000, 1}));
  EXPECT_EQ(level6.header.block_size, 16u << 20);
  // The headerless stream's default is what it always was.
  EXPECT_EQ(Settings{}, (Settings{true, 12, 0, 0, 10, 0}));
  EXPECT_EQ(level_options(7).header.block_size, 16u << 20);
  EXPECT_EQ(level_options(8).header.block_size, 32u << 20);
  EXPECT_FALSE(level_options(6).lookahead);
  EXPECT_TRUE(level_options(7).lookahead && !level_options(7).auto_settings);
  EXPECT_TRUE(level_options(8).lookahead && !level_options(8).auto_settings);
  EXPECT_TRUE(level_options(9).auto_settings && level_options(9).lookahead);
  EXPECT_EQ(level_options(9).header.settings, level_options(8).header.settings);
  EXPECT_EQ(level_options(9).header.block_size, 32u << 20);
  EXPECT_EQ(level_settings(1), (Settings{true, 12, 0, 0, 1000, 0}));
}

// A level that does not exist is refused wherever it is used, also with the
// caller's own settings in its header: never coded as some other level.
TEST(FrameCoder, LevelsOutsideOneToNineAreRefused) {
  const Bytes input = prose(1000, 3);
  for (const int level : {0, 10, 19, -3, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE("level " + std::to_string(level));
    FrameOptions options = level_options(level);
    FrameEncoder encoder;
    EXPECT_EQ(encoder.start(options), Status::bad_settings);
    Bytes frame;
    EXPECT_EQ(compress_frame(input, options, frame), Status::bad_settings);
    EXPECT_TRUE(frame.empty());
    Encoder headerless;
    EXPECT_EQ(headerless.start(level_settings(level)), Status::bad_max_width);
    options.header.settings = Settings{};
    EXPECT_EQ(encoder.start(options), Status::bad_block_size);
  }
}

// Each block's first candidate is the frame's own settings, which a block
// then need not record: --auto added to a level or to settings of one's own
// never packs larger than without it, nor a level whose candidates hold
// another's coding (its settings, lookahead and block size) larger than that
// level. Checked file by file over the corpus and generated inputs.
TEST(FrameCoder, AutoNeverPacksLargerThanACodingItTries) {
  struct Pair {
    std::string name;
    FrameOptions fixed;
    FrameOptions chosen;  // with auto_settings, fixed's coding among its candidates
  };
  std::vector<Pair> pairs;
  const auto with_auto = [](FrameOptions options) {
    options.auto_settings = true;
    return options;
  };
  for (int a = kMinLevel; a <= kMaxLevel; ++a) {
    const FrameOptions fixed = level_options(a);
    if (fixed.auto_settings) continue;
    const std::string name_a = "-" + std::to_string(a);
    pairs.push_back({name_a + " --auto against " + name_a, fixed, with_auto(fixed)});
    for (int b = kMinLevel; b <= kMaxLevel; ++b) {
      const FrameOptions wider = level_options(b);
      const std::vector<Settings> tried = auto_candidates(wider.header.settings);
      if (wider.auto_settings && wider.lookahead == fixed.lookahead &&
          wider.header.block_size == fixed.header.block_size &&
          std::find(tried.begin(), tried.end(), fixed.header.settings) != tried.end()) {
        pairs.push_back({"-" + std::to_string(b) + " against " + name_a, fixed, wider});
      }
    }
  }
  // The pair the levels are made of: -9 is -8 choosing among candidates.
  ASSERT_TRUE(std::any_of(pairs.begin(), pairs.end(),
                          [](const Pair& p) { return p.name == "-9 against -8"; }));
  for (const Settings& own : {Settings{}, Settings{true, 22, 0, 0, 100, 0}}) {
    FrameOptions fixed;
    fixed.header.settings = own;
    pairs.push_back({"settings of one's own with --auto", fixed, with_auto(fixed)});
  }

  struct Input {
    std::string name;
    Bytes bytes;
    std::uint32_t block_size;  // 0: each side's own
  };
  std::vector<Input> inputs = {
      {"empty", {}, 0},
      {"one byte", {'x'}, 0},
      {"prose", prose(300000, 5), 0},
      {"noise", random_bytes(70000, 6), 0},
      {"one byte repeated", repeated(200000, 'a'), 0},
      {"prose and noise in 16K blocks",
       cat({prose(40000, 7), random_bytes(20000, 8), prose(40000, 9)}), 16384},
  };
  if (!kSlow) {
    for (const auto& path : corpus_files()) {
      inputs.push_back({path.filename().string(), read_file(path), 0});
    }
  }
  for (const Input& input : inputs) {
    for (Pair pair : pairs) {
      if (input.block_size != 0) {
        pair.fixed.header.block_size = pair.chosen.header.block_size = input.block_size;
      }
      // Candidates shared among workers choose the same, and sooner.
      pair.fixed.workers = pair.chosen.workers = 4;
      Bytes fixed, chosen;
      ASSERT_EQ(compress_frame(input.bytes, pair.fixed, fixed), Status::ok);
      ASSERT_EQ(compress_frame(input.bytes, pair.chosen, chosen), Status::ok);
      EXPECT_LE(chosen.size(), fixed.size()) << pair.name << ", " << input.name;
    }
  }
}

// Several blocks of real data, in every split of both buffers and on every
// number of workers: the one frame, restored to the one input.
TEST(FrameCoder, AnySplitAndWorkerCountGivesTheSameFrame) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus at " << ALZW_CORPUS_DIR;
  Bytes input =
      cat({corpus_file("alice29.txt"), corpus_file("fireworks.jpeg"), corpus_file("kppkn.gtb")});
  if (kSlow) input.resize(100000);
  // --auto codes every block a dozen times: a shorter input and fewer
  // splits, which its choice does not depend on.
  const Bytes start(input.begin(), input.begin() + 131072);
  using Split = std::pair<std::size_t, std::size_t>;
  std::vector<Split> every_split;
  for (const std::size_t in_piece : kPieces) {
    for (const std::size_t out_piece : kPieces) every_split.emplace_back(in_piece, out_piece);
  }
  const std::vector<Split> some_splits = {{1, kMiB}, {kMiB, 1}, {7, 7}, {kMiB, kMiB}};
  struct Case {
    const char* name;
    const Bytes& input;
    FrameOptions options;
    const std::vector<Split>& splits;
  } cases[] = {
      {"-6 in 64K blocks", input, level_options(6), every_split},
      // Many more blocks than slots, stored ones among them: plain rooms pass
      // from coded blocks to later ones, and the packed rooms fill the budget.
      {"-6 in 4K blocks", input, level_options(6), some_splits},
      {"--auto in 32K blocks", start, level_options(9), some_splits},
      // Fewer blocks than workers: the candidates are shared among them.
      {"--auto in 64K blocks, sized", start, level_options(9), some_splits},
  };
  cases[0].options.header.block_size = 64 << 10;
  cases[1].options.header.block_size = 4 << 10;
  cases[2].options.header.block_size = 32 << 10;
  cases[3].options.header.block_size = 64 << 10;
  cases[3].options.size_hint = start.size();
  for (Case& c : cases) {
    const Coded reference = encode_pieces(c.input, c.options, kMiB, kMiB);
    ASSERT_EQ(reference.status, Status::ok) << c.name;
    if (!c.options.auto_settings) {
      Bytes one_shot;
      ASSERT_EQ(compress_frame(c.input, c.options.header, one_shot), Status::ok);
      EXPECT_TRUE(reference.bytes == one_shot) << c.name;
    }
    for (const unsigned workers : kWorkers) {
      c.options.workers = workers;
      Bytes one_call;
      EXPECT_EQ(compress_frame(c.input, c.options, one_call), Status::ok);
      EXPECT_TRUE(one_call == reference.bytes) << c.name << " on " << workers;
      for (const auto& [in_piece, out_piece] : c.splits) {
        const std::string where = std::string(c.name) + " on " + std::to_string(workers) +
                                  ", pieces " + std::to_string(in_piece) + "/" +
                                  std::to_string(out_piece);
        const Coded coded = encode_pieces(c.input, c.options, in_piece, out_piece);
        ASSERT_EQ(coded.status, Status::ok) << where;
        EXPECT_TRUE(coded.bytes == reference.bytes) << where;
        const Restored back = decode_pieces(reference.bytes, FrameDecoderOptions{workers, false},
                                            in_piece, out_piece);
        EXPECT_EQ(back.status, Status::ok) << where;
        EXPECT_TRUE(back.bytes == c.input) << where;
      }
    }
  }
}

Bytes frame_of(const Bytes& input, std::uint32_t block_size) {
  FrameOptions options = level_options(kDefaultLevel);
  options.header.block_size = block_size;
  Bytes frame;
  EXPECT_EQ(compress_frame(input, options, frame), Status::ok);
  return frame;
}

TEST(FrameCoder, FramesOneAfterAnotherOrOneAlone) {
  const Bytes a = prose(50000, 1), b = prose(30000, 2);
  const Bytes fa = frame_of(a, 8192), fb = frame_of(b, 4096);
  const Bytes junk = to_bytes("not a frame at all, but long enough to be read as one");
  for (const unsigned workers : kWorkers) {
    for (const std::size_t piece : kPieces) {
      const std::string where =
          std::to_string(workers) + " workers, pieces " + std::to_string(piece);
      const Restored both = decode_pieces(cat({fa, fb}), {workers, false}, piece, piece);
      EXPECT_EQ(both.status, Status::ok) << where;
      EXPECT_TRUE(both.bytes == cat({a, b})) << where;
      EXPECT_EQ(both.frames, 2u) << where;
      // Anything else after a frame is trailing data, once both are written.
      const Restored trailing = decode_pieces(cat({fa, fb, junk}), {workers, false}, piece, piece);
      EXPECT_EQ(trailing.status, Status::trailing_data) << where;
      EXPECT_TRUE(trailing.bytes == cat({a, b})) << where;
      // One frame alone: the input stops exactly after it, whatever follows.
      const Restored first = decode_pieces(cat({fa, junk}), {workers, true}, piece, piece);
      EXPECT_EQ(first.status, Status::ok) << where;
      EXPECT_EQ(first.used, fa.size()) << where;
      EXPECT_TRUE(first.bytes == a) << where;
      EXPECT_EQ(first.frames, 1u) << where;
    }
  }
  const Restored empty = decode_pieces({}, {}, kMiB, kMiB);
  EXPECT_EQ(empty.status, Status::cut_short);
}

// Where each block's payload lies: [start, end) in the frame.
std::vector<std::pair<std::size_t, std::size_t>> payloads(const Bytes& frame) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t at = kFrameHeaderSize; frame[at] != 0;) {
    // A plain check belongs to the block after it.
    if (frame[at] == frame::kPlainCheckKind) {
      at += frame::kCheckBlockSize;
      continue;
    }
    const std::size_t head = (frame[at + 1] & frame::kOwnSettings) != 0
                                 ? frame::kBlockHeaderWithSettings
                                 : frame::kBlockHeaderSize;
    const std::size_t packed = frame::get32(&frame[at + 6]);
    spans.emplace_back(at + head, at + head + packed);
    at += head + packed;
  }
  return spans;
}

// Damage is found only once every byte before it is written: a reader of
// one block at a time gives the same bytes and the same status. A damaged
// block is named by its number and its header's offset in the input, over
// frames one after another too.
TEST(FrameCoder, DamageIsReportedAfterTheBytesBeforeIt) {
  constexpr std::uint32_t kBlock = 8192;
  const Bytes input = prose(5 * kBlock, 3);
  const Bytes frame = frame_of(input, kBlock);
  const auto spans = payloads(frame);
  ASSERT_EQ(spans.size(), 5u);
  const auto prefix = [&](std::size_t blocks) {
    return Bytes(input.begin(), input.begin() + static_cast<long>(blocks * kBlock));
  };
  Bytes flipped = frame;
  flipped[spans[2].first] ^= 0x80;  // the first code is above every literal
  Bytes bad_header = frame;
  bad_header[spans[3].first - 3] ^= 0x01;  // block 4's header check
  Bytes bad_sum = frame;
  bad_sum.back() ^= 0x01;
  const Bytes cut(frame.begin(), frame.begin() + static_cast<long>(spans[3].first + 5));
  // A block found damaged before its payload ends is still cut short when
  // the payload is.
  const Bytes flipped_and_cut(flipped.begin(),
                              flipped.begin() + static_cast<long>(spans[2].second - 1));
  // Block 3 claiming a byte fewer or more than its stream restores.
  const auto claiming = [&](std::uint32_t plain) {
    Bytes b = frame;
    std::uint8_t* head = &b[spans[2].first - frame::kBlockHeaderSize];
    frame::put32(head + 2, plain);
    frame::put32(head + 10, frame::header_check({head, 10}));
    return b;
  };
  const Bytes claims_less = claiming(kBlock - 1), claims_more = claiming(kBlock + 1);
  // The same damage in the second of two frames: blocks 8 and 9 of the input.
  const Bytes second_flipped = cat({frame, flipped});
  const Bytes second_bad_header = cat({frame, bad_header});
  const Bytes twice = cat({input, input});
  const auto twice_prefix = [&](std::size_t blocks) {
    return Bytes(twice.begin(), twice.begin() + static_cast<long>(blocks * kBlock));
  };
  // Where block n of the frame lies, in the frame's `copy` of the input.
  const auto block = [&](std::uint64_t n, std::uint64_t copy = 0) {
    return BlockPlace{5 * copy + n,
                      copy * frame.size() + spans[n - 1].first - frame::kBlockHeaderSize};
  };
  struct Case {
    const char* name;
    const Bytes& bytes;
    Status status;
    Bytes delivered;
    BlockPlace damaged;
  } cases[] = {
      {"a flipped bit in block 3", flipped, Status::bad_block, prefix(2), block(3)},
      {"a flipped bit in block 3, cut inside it",
       flipped_and_cut,
       Status::cut_short,
       prefix(2),
       {}},
      {"block 3 claiming a byte less", claims_less, Status::bad_block, prefix(2), block(3)},
      {"block 3 claiming a byte more", claims_more, Status::bad_block, prefix(2), block(3)},
      {"a damaged header of block 4", bad_header, Status::bad_block, prefix(3), block(4)},
      {"a cut in block 4", cut, Status::cut_short, prefix(3), {}},
      {"a wrong checksum", bad_sum, Status::bad_checksum, input, {}},
      {"a flipped bit in block 3 of frame 2", second_flipped, Status::bad_block, twice_prefix(7),
       block(3, 1)},
      {"a damaged header of block 4 of frame 2", second_bad_header, Status::bad_block,
       twice_prefix(8), block(4, 1)},
  };
  for (const Case& c : cases) {
    for (const unsigned workers : kWorkers) {
      for (const std::size_t piece : kPieces) {
        const std::string where = std::string(c.name) + " on " + std::to_string(workers) +
                                  ", pieces " + std::to_string(piece);
        const Restored r = decode_pieces(c.bytes, {workers, false}, piece, piece);
        EXPECT_EQ(r.status, c.status) << where;
        EXPECT_TRUE(r.bytes == c.delivered) << where << ": " << r.bytes.size() << " bytes";
        EXPECT_EQ(r.damaged.number, c.damaged.number) << where;
        EXPECT_EQ(r.damaged.offset, c.damaged.offset) << where;
      }
    }
    Bytes out;
    EXPECT_EQ(decompress_frame(c.bytes, out), c.status) << c.name;
  }
}

// The memory limit counts what is really held: a limit of exactly what one
// block needs restores a frame of several such blocks one at a time, on any
// worker count (what idle slots and decoders keep gives way to the next
// block), and a byte less refuses the first.
TEST(FrameCoder, TheMemoryLimitCountsWhatIsHeld) {
  constexpr std::uint32_t kBlock = 100000;
  const Bytes input = prose(3 * kBlock, 6);
  const Bytes frame = frame_of(input, kBlock);
  for (const unsigned workers : kWorkers) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    FrameDecoder decoder;
    ASSERT_EQ(decoder.start({workers, false, 1}), Status::ok);
    InBuffer in{frame.data(), frame.size(), 0};
    Bytes room(input.size());
    OutBuffer out{room.data(), room.size(), 0};
    EXPECT_EQ(decoder.decompress(in, out, true), Status::memory_limit);
    const std::uint64_t needed = decoder.memory_needed();
    ASSERT_GT(needed, kBlock);
    for (const std::size_t piece : {std::size_t{7}, kMiB}) {
      const Restored fits = decode_pieces(frame, {workers, false, needed}, piece, 4096);
      EXPECT_EQ(fits.status, Status::ok) << piece;
      EXPECT_TRUE(fits.bytes == input) << piece;
    }
    const Restored over = decode_pieces(frame, {workers, false, needed - 1}, kMiB, 4096);
    EXPECT_EQ(over.status, Status::memory_limit);
    EXPECT_TRUE(over.bytes.empty());
  }
}

// While the oldest block waits to be written, the reading thread reads on:
// with W workers and no room for output, it takes in the payloads of 2 W
// blocks, and no byte of the next one, so that the blocks after a slow one
// keep the workers busy.
TEST(FrameCoder, TheReaderReadsTwiceTheWorkersBlocksAhead) {
  constexpr std::uint32_t kBlock = 20000;  // restored on a worker, not on the reading thread
  constexpr std::size_t kBlocks = 20;
  const Bytes input = prose(kBlocks * kBlock, 3);
  const Bytes frame = frame_of(input, kBlock);
  // A frame of the first k blocks ends as this one's k-th block does, but
  // for its trailer, the same for every k; a block header is far shorter
  // than a block.
  const auto frame_through = [&](std::size_t k) {
    return frame_of(Bytes(input.begin(), input.begin() + static_cast<long>(k * kBlock)), kBlock)
        .size();
  };
  constexpr std::size_t kSlack = 64;
  for (const unsigned workers : {1u, 2u, 8u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    FrameDecoder decoder;
    ASSERT_EQ(decoder.start({workers, false}), Status::ok);
    InBuffer in{frame.data(), frame.size(), 0};
    OutBuffer none{nullptr, 0, 0};
    EXPECT_EQ(decoder.decompress(in, none, true), Status::needs_output);
    EXPECT_GT(in.pos, frame_through(2 * workers) - kSlack);
    EXPECT_LT(in.pos, frame_through(2 * workers + 1) - kSlack);
  }
}

// A frame claiming the largest block, and a payload nearly as large, but
// holding a few bytes: restoring it must not take memory for the claim.
// Run in a child whose data may grow by 64 MiB at most.
TEST(FrameCoder, AHugeClaimCostsNoMemory) {
#if defined(ALZW_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own memory is not the library's";
#endif
  Bytes frame;
  FrameHeader header;
  header.block_size = kMaxBlockSize;
  ASSERT_EQ(write_frame_header(header, frame), Status::ok);
  const auto block_header = [](std::uint32_t plain, std::uint32_t packed) {
    std::uint8_t head[frame::kBlockHeaderSize] = {1, 0};
    frame::put32(head + 2, plain);
    frame::put32(head + 6, packed);
    frame::put32(head + 10, frame::header_check({head, 10}));
    return Bytes(head, head + sizeof head);
  };
  const Bytes payload =
      encode_bytes(prose(1000, 4), Settings{true, 16, 0, 0, 100, 0}, false).packed;
  // Claims all but one byte of the largest block; the payload is 1000 bytes' stream.
  const Bytes cut = cat({frame, block_header(kMaxBlockSize, kMaxBlockSize - 1), payload});
  // Claims the largest block and a payload of its true size: it restores too little.
  const Bytes short_block = cat(
      {frame, block_header(kMaxBlockSize, static_cast<std::uint32_t>(payload.size())), payload});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages[6] = {};
    for (auto& p : pages) statm >> p;
    const rlim_t now = pages[5] * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{now + 64 * kMiB, RLIM_INFINITY};
    if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(64);
    int failures = 0;
    for (const unsigned workers : {0u, 8u}) {
      Restored r = decode_pieces(cut, {workers, false}, 100, kMiB);
      if (r.status != Status::cut_short) failures |= 1;
      r = decode_pieces(short_block, {workers, false}, kMiB, kMiB);
      if (r.status != Status::bad_block) failures |= 2;
    }
    Bytes out;
    if (decompress_frame(cut, out) != Status::cut_short) failures |= 4;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: cut claim, 2: short block, 4: one-shot";
}

// A writer told the content size writes it and refuses any other number of
// bytes, at any split and worker count; a reader reports it at once.
TEST(FrameCoder, AContentSizeIsKeptToTheByte) {
  const Bytes input = prose(100000, 5);
  FrameOptions options = level_options(kDefaultLevel);
  options.header.block_size = 16384;
  options.header.content_size = input.size();
  Bytes expected;
  ASSERT_EQ(compress_frame(input, options.header, expected), Status::ok);
  const Bytes shorter(input.begin(), input.end() - 1);
  const Bytes longer = cat({input, Bytes{'x'}});
  Bytes refused;
  EXPECT_EQ(compress_frame(shorter, options.header, refused), Status::size_mismatch);
  EXPECT_EQ(compress_frame(longer, options, refused), Status::size_mismatch);
  for (const unsigned workers : kWorkers) {
    options.workers = workers;
    for (const std::size_t piece : kPieces) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(piece));
      const Coded coded = encode_pieces(input, options, piece, piece);
      ASSERT_EQ(coded.status, Status::ok);
      EXPECT_TRUE(coded.bytes == expected);
      EXPECT_EQ(encode_pieces(shorter, options, piece, piece).status, Status::size_mismatch);
      EXPECT_EQ(encode_pieces(longer, options, piece, piece).status, Status::size_mismatch);
    }
  }
  // The header is known before any block is restored.
  FrameDecoder decoder;
  ASSERT_EQ(decoder.start({}), Status::ok);
  InBuffer in{expected.data(), kFrameHeaderWithSize, 0};
  Bytes room(1);
  OutBuffer out{room.data(), room.size(), 0};
  EXPECT_EQ(decoder.decompress(in, out, false), Status::needs_input);
  ASSERT_TRUE(decoder.header_read());
  EXPECT_EQ(decoder.header().content_size, std::optional<std::uint64_t>(input.size()));
}

// A second frame whose header stops after its first 32 bytes is cut short,
// not a whole stream of one frame.
TEST(FrameCoder, AFrameCutInsideItsContentSizeIsCutShort) {
  const Bytes text = prose(5000, 2);
  Bytes first;
  ASSERT_EQ(compress_frame(text, FrameHeader{Settings{}, 4096, text.size()}, first), Status::ok);
  for (const std::size_t cut : {kFrameHeaderSize, kFrameHeaderSize + 3}) {
    const Bytes both = cat({first, Bytes(first.begin(), first.begin() + static_cast<long>(cut))});
    for (const std::size_t piece : {std::size_t{1}, kFrameHeaderSize, kMiB}) {
      SCOPED_TRACE(std::to_string(cut) + " bytes of the second, pieces of " +
                   std::to_string(piece));
      EXPECT_EQ(decode_pieces(both, {}, piece, piece).status, Status::cut_short);
    }
    Bytes out;
    EXPECT_EQ(decompress_frame(both, out), Status::cut_short);
  }
}

TEST(FrameCoder, StartRefusesWhatNoFrameHolds) {
  FrameOptions bad = level_options(kDefaultLevel);
  bad.header.settings.max_width = 25;
  FrameEncoder encoder;
  EXPECT_EQ(encoder.start(bad), Status::bad_settings);
  bad = level_options(kDefaultLevel);
  bad.header.block_size = 0;
  EXPECT_EQ(encoder.start(bad), Status::bad_block_size);
  std::uint8_t byte = 0;
  OutBuffer out{&byte, 1, 0};
  InBuffer in{&byte, 1, 0};
  EXPECT_EQ(encoder.compress(in, out), Status::not_started);
  EXPECT_EQ(encoder.finish(out), Status::not_started);
  FrameDecoder decoder;
  EXPECT_EQ(decoder.decompress(in, out, true), Status::not_started);
  // After its frame, an encoder is done until started again.
  ASSERT_EQ(encoder.start(level_options(1)), Status::ok);
  Bytes room(64);
  OutBuffer all{room.data(), room.size(), 0};
  ASSERT_EQ(encoder.finish(all), Status::ok);
  EXPECT_EQ(all.pos, 14u);  // the small frame of no bytes
  EXPECT_EQ(encoder.finish(all), Status::not_started);
}

}  // namespace
}  // namespace alzw::test
