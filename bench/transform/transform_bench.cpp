// Throughput of the conversions applied to record fields: the four in-place
// Dos conversions of the classic stream, and packed fields to and from
// numeric text. Each pass converts a record block of kFields fields of one
// size; sizes run from a 7-digit to a 31-digit field.
#include "transform/conversions.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFields = 256;

using InPlace = uint32_t (*)(uint8_t*, const uint8_t*, int32_t);

// Fields of `length` bytes holding digits 1-9 and the given last byte.
std::vector<uint8_t> Block(int32_t length, uint8_t digitByte, uint8_t lastByte) {
  std::vector<uint8_t> block(static_cast<std::size_t>(length) * kFields, digitByte);
  for (int f = 0; f < kFields; ++f) block[static_cast<std::size_t>((f + 1) * length - 1)] = lastByte;
  return block;
}

// One in-place conversion over a block of fields of state.range(0) bytes,
// each holding digitByte and ending in lastByte. The block is restored
// outside the timing before each pass, because an in-place conversion
// changes what the next pass would see.
void BM_InPlace(benchmark::State& state, InPlace convert, uint8_t digitByte, uint8_t lastByte) {
  const auto length = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> pristine = Block(length, digitByte, lastByte);
  std::vector<uint8_t> block = pristine;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(block.data(), pristine.data(), block.size());
    state.ResumeTiming();
    for (int f = 0; f < kFields; ++f) {
      uint8_t* field = block.data() + static_cast<std::ptrdiff_t>(f) * length;
      benchmark::DoNotOptimize(convert(field, field, length));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFields);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}

// Packed field of `length` bytes to text with two decimals.
void BM_PackedToASCII(benchmark::State& state) {
  const auto length = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> block = Block(length, 0x12, 0x3D);
  char text[2 * transform::kMaxPackedToTextBytes + 2];
  for (auto _ : state) {
    for (int f = 0; f < kFields; ++f) {
      benchmark::DoNotOptimize(
          transform::PackedToASCII(text, block.data() + static_cast<std::ptrdiff_t>(f) * length, length, 2, '.'));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFields);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}

// Text of a full field (every digit used, two decimals) to packed.
void BM_ASCIIToPacked(benchmark::State& state) {
  const auto length = static_cast<int32_t>(state.range(0));
  std::string text(static_cast<std::size_t>(2 * length + 1), '7');
  text.front() = '-';
  text[text.size() - 3] = '.';
  std::vector<uint8_t> block(static_cast<std::size_t>(length) * kFields);
  for (auto _ : state) {
    for (int f = 0; f < kFields; ++f) {
      benchmark::DoNotOptimize(transform::ASCIIToPacked(block.data() + static_cast<std::ptrdiff_t>(f) * length,
                                                        text.c_str(), length, 2, '.'));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFields);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}

// Packed sizes in bytes (7, 15 and 31 digits); zoned sizes in digits.
BENCHMARK_CAPTURE(BM_InPlace, PackedToDos, transform::PackedToDos, 0x12, 0x3D)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK_CAPTURE(BM_InPlace, DosToPacked, transform::DosToPacked, 0x12, 0x3B)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK_CAPTURE(BM_InPlace, ZonedToDos, transform::ZonedToDos, 0xF5, 0xD3)->Arg(7)->Arg(15)->Arg(31);
BENCHMARK_CAPTURE(BM_InPlace, DosToZoned, transform::DosToZoned, 0x35, 0xB3)->Arg(7)->Arg(15)->Arg(31);
BENCHMARK(BM_PackedToASCII)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_ASCIIToPacked)->Arg(4)->Arg(8)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
