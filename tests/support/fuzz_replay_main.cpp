// Runs a fuzz target's entry point without libFuzzer, so that the ordinary
// sanitizer build (gcc) checks every target on every run: each seed file
// given on the command line (files, or folders of files), then shortened
// and bit-flipped copies of each seed, then inputs made from a fixed
// pseudo-random sequence. The inputs are the same on every run, so a
// failure here repeats; the libFuzzer build searches for new ones.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kRandomInputs = 512;
constexpr int kFlipsPerSeed = 64;
constexpr std::size_t kMaxRandomLength = 512;

// A small linear congruential generator: the sequence is part of the test,
// so it must not depend on the standard library's choice of engine.
struct Sequence {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

void Run(const Bytes& input) {
  // An empty vector's data() may be null; the entry point gets a real pointer.
  static const uint8_t empty = 0;
  LLVMFuzzerTestOneInput(input.empty() ? &empty : input.data(), input.size());
}

bool ReadFile(const fs::path& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void CollectSeeds(const fs::path& path, std::vector<Bytes>& seeds) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path, error)) {
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) CollectSeeds(file, seeds);
    return;
  }
  Bytes bytes;
  if (ReadFile(path, bytes)) seeds.push_back(std::move(bytes));
}

void RunVariants(const Bytes& seed, Sequence& sequence) {
  Run(seed);
  for (std::size_t cut : {seed.size() / 2, seed.size() * 3 / 4, seed.size() ? seed.size() - 1 : 0}) {
    Run(Bytes(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
  if (seed.empty()) return;
  for (int i = 0; i < kFlipsPerSeed; ++i) {
    Bytes flipped = seed;
    flipped[sequence.Next() % flipped.size()] ^= static_cast<uint8_t>(1u << (sequence.Next() % 8));
    Run(flipped);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) CollectSeeds(argv[i], seeds);
  Sequence sequence;
  Run({});
  for (const Bytes& seed : seeds) RunVariants(seed, sequence);
  for (int i = 0; i < kRandomInputs; ++i) {
    Bytes input(sequence.Next() % kMaxRandomLength);
    for (uint8_t& byte : input) byte = static_cast<uint8_t>(sequence.Next());
    Run(input);
  }
  std::printf("%zu seeds and %d random inputs ran without a fault\n", seeds.size(), kRandomInputs);
  return 0;
}
