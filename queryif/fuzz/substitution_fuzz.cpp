// Placeholder substitution on arbitrary texts, delimiters and values: no
// crash, and a result is never longer than the prompt's work text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: two delimiter bytes, then the text and the values separated by
  // zero bytes.
  if (size < 2) return 0;
  std::string delimiters(reinterpret_cast<const char*>(data), 2);
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = rest.find('\0', start);
    parts.emplace_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const nvdxl32::Delimiters d = nvdxl32::DelimitersFrom(delimiters.c_str());
  const std::string text = parts.front();
  const auto labels = nvdxl32::ParameterLabels(text, d);
  if (labels.size() != nvdxl32::CountParameters(text, d)) std::abort();
  std::vector<std::string> values(parts.begin() + 1, parts.end());
  values.resize(labels.size());
  for (std::string& value : values) value.resize(std::min(value.size(), nvdxl32::kMaxValue));
  const auto result = nvdxl32::PutValuesIn(text, d, values, labels);
  if (result.text && result.text->size() > nvdxl32::kMaxText) std::abort();
  if (!result.text && result.problem.empty()) std::abort();
  return 0;
}
