#include <cstring>

#include "app/run_settings.h"
#include "app/runs.h"
#include "app/usage.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace alzw;
  if (argc < 10 || (std::strcmp(argv[1], "c") != 0 && std::strcmp(argv[1], "d") != 0)) {
    print_usage(stdout);
    return kExitUsage;
  }
  RunSettings settings = default_settings();
  if (std::strcmp(argv[2], "TAK") == 0) {
    settings[0] = "1";
  } else if (std::strcmp(argv[2], "NIE") == 0) {
    settings[0] = "0";
  }
  for (int i = 1; i < 6; ++i) settings[i] = argv[i + 2];
  const char* input_path = argv[8];
  const char* output_path = argv[9];
  if (argv[1][0] == 'c') return run_compress(input_path, output_path, 6, settings);
  return run_decompress(input_path, output_path, 6, settings);
}
