// Runs the fuzz target without libFuzzer: every file of the given files and folders once, then
// (with --mutations N) N deterministic mutations of each, so a plain build still exercises the
// reader on damaged input. Used by CTest; a libFuzzer build uses its own main instead.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t n) { return n ? next() % n : 0; }
};

std::string Mutate(std::string input, Random &random) {
  static const char *const pieces[] = {"\r\n",        " ",   "[",     "]",           "s",
                                       "-",           ".",   "e",     "99999999999", "2147483647",
                                       "-2147483648", "nan", "1e999", "\0"};
  const int steps = 1 + static_cast<int>(random.below(4));
  for (int step = 0; step < steps; ++step) {
    const std::size_t at = random.below(input.size() + 1);
    switch (random.below(6)) {
      case 0:  // flip a byte
        if (!input.empty())
          input[random.below(input.size())] ^= static_cast<char>(1 + random.below(255));
        break;
      case 1:  // cut short
        input.resize(at);
        break;
      case 2:  // drop a range
        input.erase(at, random.below(64));
        break;
      case 3:  // repeat a range
        input.insert(at, input.substr(random.below(input.size() + 1), random.below(256)));
        break;
      case 4: {  // insert a troublesome piece
        const char *piece = pieces[random.below(std::size(pieces))];
        input.insert(at, piece[0] ? std::string(piece) : std::string(1, '\0'));
        break;
      }
      default:  // random bytes
        for (std::size_t n = random.below(16); n > 0; --n)
          input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size() + 1)),
                       static_cast<char>(random.below(256)));
    }
  }
  return input;
}

void Run(const std::string &bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char **argv) {
  long mutations = 0;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::strtol(argv[++i], nullptr, 10);
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto &entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--mutations N] FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::sort(files.begin(), files.end());
  Random random{0x207207207ULL};
  for (const auto &file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Run(bytes);
    for (long n = 0; n < mutations; ++n) Run(Mutate(bytes, random));
  }
  std::printf("%zu inputs, %ld mutations each: no failure\n", files.size(), mutations);
  return 0;
}
