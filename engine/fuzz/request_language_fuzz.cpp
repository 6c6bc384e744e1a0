// Every request-language parser over arbitrary text: no overrun for any
// text, length or bracket shape. The first byte picks a parser so that each
// one gets the whole corpus.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "api/request_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 6) {
    case 0: {
      // Exactly the text's bytes, so that a read past them is seen.
      std::vector<char> copy(text.begin(), text.end());
      tfreq::DecideRequestKind(copy.data(), static_cast<int32_t>(copy.size()));
      break;
    }
    case 1: {
      std::string spec(text);  // zero-terminated, at least 8 bytes readable
      spec.resize(std::max<std::size_t>(spec.size(), 8), '\0');
      tfreq::SystemName name;
      tfreq::TakeSystemName(spec.c_str(), name);
      break;
    }
    case 2: {
      const int32_t capacity = static_cast<int32_t>(std::min<std::size_t>(4096, text.size() + selector));
      std::vector<char> buffer(static_cast<std::size_t>(std::max(capacity, 0)));
      int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size(), buffer.size()));
      std::memcpy(buffer.data(), text.data(), static_cast<std::size_t>(length));
      tfreq::ObjectTable objects;
      tfreq::ReformatSelect(buffer.data(), length, capacity, objects);
      break;
    }
    case 3:
      tfreq::ParseExtract(text);
      break;
    case 4: {
      tfreq::ReplaceSettings settings;
      tfreq::ParseReplace(text, settings);
      break;
    }
    default: {
      tfreq::OptionSettings settings;
      tfreq::ParseOptions(text, settings);
      break;
    }
  }
  return 0;
}
