// Every conversion over arbitrary bytes and field sizes. The first bytes of
// the input choose the function, the length, the decimals and the
// separator; the rest is the source. Buffers are sized from the length the
// function is told, exactly as a correct caller would size them, so that any
// out-of-bounds access found is the library's own.
#include "transform/api_trace.h"
#include "transform/conversions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reader {
  const uint8_t* data;
  std::size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// Exactly `size` bytes of source, the input's rest repeated or cut to fit.
std::vector<uint8_t> Source(const Reader& rest, std::size_t size, bool terminated) {
  std::vector<uint8_t> source(size + (terminated ? 1 : 0), 0);
  for (std::size_t i = 0; i < size && rest.size > 0; ++i) source[i] = rest.data[i % rest.size];
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace transform;
  Reader in{data, size};
  const uint8_t function = in.Byte() % 17;
  // Lengths from -8 to 247 and decimals from -8 to 55: negative, zero and
  // beyond every working field.
  const int32_t length = static_cast<int32_t>(in.Byte()) - 8;
  const int32_t decimals = static_cast<int32_t>(in.Byte() % 64) - 8;
  const char separator = static_cast<char>(in.Byte());
  const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;

  std::vector<uint8_t> target;
  auto into = [&](std::size_t bytes) {
    target.assign(bytes, 0);
    return target.data();
  };
  switch (function) {
    case 0: Bin2ToASCII6(into(6), Source(in, 2, false).data()); break;
    case 1: Bin4ToASCII11(into(11), Source(in, 4, false).data()); break;
    case 2: ASCII6ToBin2(into(2), Source(in, 6, false).data()); break;
    case 3: ASCII11ToBin4(into(4), Source(in, 11, false).data()); break;
    case 4: HexToASCII(into(2 * n), Source(in, n, false).data(), length); break;
    case 5: ASCIIToHex(into(n), Source(in, 2 * n, false).data(), length); break;
    case 6: PackedToDos(into(n), Source(in, n, false).data(), length); break;
    case 7: DosToPacked(into(n), Source(in, n, false).data(), length); break;
    case 8: ZonedToDos(into(n), Source(in, n, false).data(), length); break;
    case 9: DosToZoned(into(n), Source(in, n, false).data(), length); break;
    case 10: {
      // 2 x length - 1 digits, sign, separator, terminator.
      auto source = Source(in, n, false);
      PackedToASCII(reinterpret_cast<char*>(into(2 * n + 3)), source.data(), length, decimals, separator);
      break;
    }
    case 11: {
      auto text = Source(in, in.size, true);  // any text, zero-terminated
      ASCIIToPacked(into(n), reinterpret_cast<const char*>(text.data()), length, decimals, separator);
      break;
    }
    case 12: {
      auto source = Source(in, n, false);
      ZonedToASCII(reinterpret_cast<char*>(into(n + 3)), source.data(), length, decimals, separator);
      break;
    }
    case 13: {
      auto text = Source(in, in.size, true);
      ASCIIToZoned(into(n), reinterpret_cast<const char*>(text.data()), length, decimals, separator);
      break;
    }
    case 14: PackedToPacked(into(n), Source(in, n, false).data(), length); break;
    case 15: ZonedToZoned(into(n), Source(in, n, false).data(), length); break;
    case 16: {
      auto source = Source(in, n, false);
      EBCDICToEBCDIC(into(n), source.data(), length);
      // The trace composes its blocks from whatever the call left behind.
      TraceExitBlock(target.data(), target, 0);
      break;
    }
  }
  return 0;
}
