/*
 * Converts one record field in place between host and workstation form, for a received field or
 * for one about to be sent, choosing the conversion by transfer type and conversion code. Both
 * directions first leave code 0 and empty fields alone and reverse 2- and 4-byte binary fields.
 * Text-type fields then go through the request's table for that direction and CCSID. Zoned and
 * packed fields go through the engine's data-transform entries, and an absent entry is reported as
 * a missing table.
 */
#include "streams/field_conversion.h"

#include <algorithm>

#include "api/engine_state.h"
#include "api/tf_codes.h"

namespace engine {

namespace {

// Only the low seven bits choose the conversion, so 0x82 acts as 0x02.
uint8_t LowBits(uint8_t conversion) { return conversion & 0x7F; }

bool MarksUnconvertible(uint8_t conversion) {
  return LowBits(conversion) == 0x02 || LowBits(conversion) == 0x12;
}

bool UsesDecimalVariants(uint8_t conversion) { return (LowBits(conversion) & 0x10) != 0; }

// Code 0 leaves every field as it is; an empty field has nothing to convert.
bool LeftAsIs(uint8_t conversion, std::span<uint8_t> field) { return LowBits(conversion) == 0 || field.empty(); }

// Binary fields of 2 and 4 bytes change byte order, the same way both ways.
bool SwappedBinary(uint8_t type, std::span<uint8_t> field) {
  // Binary fields of other lengths are not swapped here, and neither conversion function changes
  // them later.
  if (type != TF_TYPE_BINARY || (field.size() != 2 && field.size() != 4)) return false;
  std::reverse(field.begin(), field.end());
  return true;
}

}  // namespace

bool ConversionCodeKnown(uint8_t conversion) {
  switch (LowBits(conversion)) {
    case 0x00: case 0x01: case 0x02: case 0x11: case 0x12: return true;
    default: return false;
  }
}

bool IsTextTransferType(uint8_t type) {
  return type == TF_TYPE_CHARACTER || type == TF_TYPE_DATE || type == TF_TYPE_TIME ||
         type == TF_TYPE_TIMESTAMP;
}

uint32_t ConvertReceivedField(uint8_t type, uint8_t conversion, platform::HWND window, std::span<uint8_t> field,
                              TextTables& texts, uint16_t ccsid) {
  if (LeftAsIs(conversion, field) || SwappedBinary(type, field)) return TF_RC_OK;
  if (IsTextTransferType(type)) {
    const TextTable* table = texts.Find(TextDirection::FromHost, ccsid, window);
    if (table == nullptr) return TF_RC_NO_CONVERSION_TABLE;
    const uint32_t k = table->Convert(field);
    if (k == 0) return TF_RC_OK;
    // Convert returns a 1-based position, so field[k - 1] is the first byte without a workstation
    // form. Only 0x02 and 0x12 turn that byte into '?'. The warning is returned either way.
    if (MarksUnconvertible(conversion)) field[k - 1] = '?';
    return TF_RC_TEXT_CONVERSION_WARNING;
  }
  const DataTransformEntries& dtw = Engine().dtw;
  const auto length = static_cast<uint32_t>(field.size());
  if (type == TF_TYPE_ZONED) {
    if (!dtw.ZonedToDos) return TF_RC_NO_CONVERSION_TABLE;
    dtw.ZonedToDos(window, field.data(), field.data(), static_cast<int32_t>(length));
    // The variant codes mark a negative value with zone 7 instead of B.
    uint8_t& last = field.back();
    // For example, with code 0x11 a last byte of 0xB5 after ZonedToDos becomes 0x75; with code
    // 0x01 it stays 0xB5.
    if (UsesDecimalVariants(conversion) && (last & 0xF0) == 0xB0) last = static_cast<uint8_t>(0x70 | (last & 0x0F));
  } else if (type == TF_TYPE_PACKED && !UsesDecimalVariants(conversion)) {
    if (!dtw.PackedToDos) return TF_RC_NO_CONVERSION_TABLE;
    dtw.PackedToDos(window, field.data(), field.data(), static_cast<int32_t>(length));
  }
  return TF_RC_OK;
}

uint32_t ConvertFieldToSend(uint8_t type, uint8_t conversion, platform::HWND window, std::span<uint8_t> field,
                            uint32_t* badPosition, TextTables& texts, uint16_t ccsid) {
  if (LeftAsIs(conversion, field) || SwappedBinary(type, field)) return TF_RC_OK;
  const auto length = static_cast<uint32_t>(field.size());
  if (IsTextTransferType(type)) {
    const TextTable* table = texts.Find(TextDirection::ToHost, ccsid, window);
    if (table == nullptr) return TF_RC_NO_CONVERSION_TABLE;
    const uint32_t k = table->Convert(field);
    if (k != 0) {
      *badPosition = k;
      return TF_RC_SEND_CONVERSION_WARNING;
    }
  } else if (type == TF_TYPE_ZONED || type == TF_TYPE_PACKED) {
    const DataTransformEntries& dtw = Engine().dtw;
    const DtwConversion convert = type == TF_TYPE_ZONED ? dtw.DosToZoned : dtw.DosToPacked;
    if (!convert) return TF_RC_NO_CONVERSION_TABLE;
    const uint32_t bad = convert(window, field.data(), field.data(), static_cast<int32_t>(length));
    // A nonzero result is the position of the bad byte and goes out through badPosition.
    if (bad != 0) {
      *badPosition = bad;
      return TF_RC_DECIMAL_DATA_ERROR;
    }
  }
  return TF_RC_OK;
}

}  // namespace engine
