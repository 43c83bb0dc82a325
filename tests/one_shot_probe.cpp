// Restores a frame of three 64 MiB blocks of zeros (a few KiB packed) through
// the one-shot calls with an address space that holds the output once, one
// block's restore and the coder's tables, but not a second copy of the
// output: run by the one-shot test as a process of its own. Exits 0 when
// every call answers right within it, 77 when the limit cannot be set,
// otherwise one bit per broken promise. With the argument "false_sizes" the
// blocks' payloads are damaged, and a restore must touch no more memory
// than the block it finds damaged needs.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alzw/alzw.h"
#include "alzw/alzw_c.h"
#include "tests/address_limit.h"

namespace {

constexpr std::uint32_t kBlock = 64u << 20;
constexpr int kBlocks = 3;
constexpr std::size_t kPlain = std::size_t{kBlock} * kBlocks;

std::vector<std::uint8_t> zeros_frame(const alzw::FrameHeader& header, int blocks = kBlocks,
                                      bool damaged = false) {
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> block;
  alzw::FrameChecksum checksum;
  {
    const std::vector<std::uint8_t> zeros(kBlock, 0);
    if (alzw::write_block(zeros, header.settings, false, block) != alzw::Status::ok) {
      std::exit(64);
    }
    for (int i = 0; i < blocks; ++i) checksum.update(zeros);
  }
  if (damaged) block[block.size() / 2] ^= 0x5A;  // past the block header
  alzw::write_frame_header(header, frame);
  for (int i = 0; i < blocks; ++i) frame.insert(frame.end(), block.begin(), block.end());
  alzw::write_frame_trailer(std::uint64_t{kBlock} * blocks, checksum.digest(), frame);
  return frame;
}

bool all_zeros(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 32 blocks claim 2 GiB, but the first does not restore: what the claim
// reserves is never touched.
int check_false_sizes(const alzw::FrameHeader& header) {
  const std::vector<std::uint8_t> frame = zeros_frame(header, 32, true);
  const long before = peak_kib();
  std::vector<std::uint8_t> plain;
  const alzw::Status status = alzw::decompress_frame(frame, plain);
  const long grown = peak_kib() - before;
  const long allowed =
      static_cast<long>((kBlock + alzw::decoder_memory(header.settings)) >> 10) + (16 << 10);
  if (status == alzw::Status::ok || grown > allowed) {
    std::fprintf(stderr, "false sizes: status %d, %ld KiB touched, %ld allowed\n",
                 static_cast<int>(status), grown, allowed);
    return 8;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every large array its own mapping, returned whole when freed.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  alzw::FrameHeader header;
  header.settings = alzw::level_settings(alzw::kDefaultLevel);
  header.block_size = kBlock;
  if (argc > 1 && std::strcmp(argv[1], "false_sizes") == 0) return check_false_sizes(header);
  const std::vector<std::uint8_t> frame = zeros_frame(header);
  // One block restored before it is written out, its coder, and slack for
  // the heap's rounding; a second copy of the output does not fit.
  const rlim_t work = kBlock + alzw::decoder_memory(header.settings) + (24u << 20);
  int failures = 0;
  rlimit before{};

  std::size_t size = 0;
  if (!alzw::test::limit_address_space(24u << 20, before)) return 77;
  if (alzw_decompress_frame(frame.data(), frame.size(), nullptr, 0, &size, nullptr) !=
          ALZW_NEEDS_OUTPUT ||
      size != kPlain) {
    std::fprintf(stderr, "the size query answered %zu bytes, not %zu\n", size, kPlain);
    failures |= 1;
  }
  setrlimit(RLIMIT_AS, &before);

  {
    std::vector<std::uint8_t> plain(kPlain, 1);
    alzw::test::limit_address_space(work, before);
    const alzw_status status = alzw_decompress_frame(frame.data(), frame.size(), plain.data(),
                                                     plain.size(), &size, nullptr);
    setrlimit(RLIMIT_AS, &before);
    if (status != ALZW_OK || size != kPlain || !all_zeros(plain.data(), kPlain)) {
      std::fprintf(stderr, "the C restore: %s, %zu bytes\n", alzw_status_name(status), size);
      failures |= 2;
    }
  }

  {
    std::vector<std::uint8_t> plain;
    alzw::test::limit_address_space(kPlain + work, before);
    const alzw::Status status = alzw::decompress_frame(frame, plain);
    setrlimit(RLIMIT_AS, &before);
    if (status != alzw::Status::ok || plain.size() != kPlain || !all_zeros(plain.data(), kPlain)) {
      std::fprintf(stderr, "the C++ restore: status %d, %zu bytes\n", static_cast<int>(status),
                   plain.size());
      failures |= 4;
    }
  }
  return failures;
}
