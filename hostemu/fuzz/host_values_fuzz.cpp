// Number texts and field bytes from anywhere (SQL constants, loaded files,
// records a client sends): the integer fitting must give the exact digit
// path's answer on every input, a number written into a field must read
// back as the value normalised for that field, and field bytes of any kind
// must decode or be refused with a host message, never crash. Encoding
// refuses exactly what normalising refuses.
//
// Input: byte 0 picks the field type, byte 1 its digits (or length), byte 2
// its decimals; the rest is the text (and, for decoding, the bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/decimal.h"
#include "storage/host_codec.h"

namespace {

using hostemu::storage::FieldDef;
using hostemu::storage::HostError;
using hostemu::storage::Value;

void CheckIntegerFitting(std::string_view text, int digits, int decimals) {
  using namespace hostemu::storage;
  if (digits > 18) return;
  std::optional<DecimalNumber> exact;
  if (auto parsed = parseDecimal(text); parsed && decimals >= 0 && decimals <= digits) {
    exact = fitDecimal(*parsed, digits, decimals);
  }
  const auto scaled = fitScaled(text, digits, decimals);
  if (scaled.has_value() != exact.has_value()) std::abort();
  if (scaled && (scaled->negative != exact->negative ||
                 scaled->magnitude != static_cast<std::uint64_t>(std::llabs(scaledInteger(*exact))))) {
    std::abort();
  }
}

FieldDef FieldOf(uint8_t type, int digits, int decimals) {
  switch (type % 4) {
    case 0: return FieldDef::zoned("Z", digits, decimals);
    case 1: return FieldDef::packed("P", digits, decimals);
    case 2: return FieldDef::binary("B", digits % 2 == 0 ? 2 : 4, decimals % 5);
    default: return FieldDef::character("C", digits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int digits = 1 + data[1] % 31;
  const int decimals = data[2] % (digits + 1);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  CheckIntegerFitting(text, data[1] % 20, static_cast<int>(data[2] % 21) - 1);

  const FieldDef field = FieldOf(data[0], digits, decimals);
  const Value value = data[0] & 0x80 ? Value::ofString(text) : Value::ofDecimal(text);
  std::optional<Value> normalised;
  try {
    normalised = hostemu::storage::normaliseForField(field, value);
  } catch (const HostError&) {
  }
  std::vector<uint8_t> bytes;
  try {
    hostemu::storage::encodeHostValue(field, value, {}, bytes);
    if (!normalised) std::abort();
    // A number written reads back as the value the field keeps (text is
    // checked by the codec tests).
    if (field.isNumeric() && hostemu::storage::decodeHostValue(field, bytes, {}) != *normalised) std::abort();
  } catch (const HostError&) {
    if (normalised) std::abort();
  }
  try {
    hostemu::storage::decodeHostValue(field, std::span(data + 3, size - 3), {});
  } catch (const HostError&) {
  }
  return 0;
}
