#include "streams/dbs_fields.h"

#include <algorithm>
#include <cstring>

#include "api/engine_state.h"
#include "api/tf_codes.h"
#include "dbserver/cdbserver.h"
#include "links/router_appc.h"

namespace engine {

namespace {

constexpr uint16_t kNoCcsid = 65535;

uint8_t LowBits(uint8_t conversion) { return conversion & 0x7F; }

bool ConvertsFields(uint8_t conversion) { return LowBits(conversion) != 0; }
bool MarksUnconvertible(uint8_t conversion) {
  return LowBits(conversion) == 0x02 || LowBits(conversion) == 0x12;
}
bool UsesDecimalVariants(uint8_t conversion) { return (LowBits(conversion) & 0x10) != 0; }

bool IsTextType(uint8_t type) {
  return type == TF_TYPE_CHARACTER || type == kTransferTypeDate || type == kTransferTypeTime ||
         type == kTransferTypeTimestamp;
}

// Walks the fields of a record, handing each field's type and bytes to fn;
// stops at a field that would pass the record's end.
template <typename Fn>
uint32_t ForEachField(const std::vector<dbs::FieldEntry>& fields, std::span<uint8_t> record, Fn fn) {
  std::size_t offset = 0;
  uint32_t result = TF_RC_OK;
  for (const dbs::FieldEntry& field : fields) {
    if (field.length > record.size() - offset) break;
    const uint32_t rc = fn(TransferType(field), record.subspan(offset, field.length), offset);
    if (rc == TF_RC_NO_CONVERSION_TABLE || rc == TF_RC_DECIMAL_DATA_ERROR) return rc;
    if (rc != TF_RC_OK) result = rc;
    offset += field.length;
  }
  return result;
}

}  // namespace

uint8_t TransferType(const dbs::FieldEntry& field) {
  switch (field.sqlType & ~1u) {
    case 452: return field.ccsid == kNoCcsid ? TF_TYPE_NOT_CONVERTED : TF_TYPE_CHARACTER;
    case 484: return TF_TYPE_PACKED;
    case 488: return TF_TYPE_ZONED;
    case 496: return TF_TYPE_BINARY;
    // Dates and times are texts on the wire; reported like the classic
    // stream's types 11 to 13 so callers take them as text, not drop them.
    case 384: return kTransferTypeDate;
    case 388: return kTransferTypeTime;
    case 392: return kTransferTypeTimestamp;
    default: return TF_TYPE_NOT_CONVERTED;
  }
}

void FillFieldDescription(const dbs::FieldEntry& field, CDBServer& server, uint8_t* d) {
  std::memset(d, ' ', TF_FIELD_DESCRIPTION_SIZE);
  const uint8_t type = TransferType(field);
  d[0] = type;
  d[1] = static_cast<uint8_t>(field.length);
  d[2] = static_cast<uint8_t>(field.length >> 8);
  if (type == TF_TYPE_BINARY || type == TF_TYPE_ZONED || type == TF_TYPE_PACKED) {
    d[2] = static_cast<uint8_t>(field.scale);
  }
  char* name = reinterpret_cast<char*>(d + 3);
  if (field.nameCcsid != dbs::kHostCcsid || !server.TextFromHost(field.name, name, sizeof field.name)) {
    std::memcpy(name, field.name, sizeof field.name);
  }
  d[33] = static_cast<uint8_t>(field.precision);
  d[34] = field.NullCapable() ? TF_FLAG_NULL_CAPABLE : 0;
}

bool ConversionCodeKnown(uint8_t conversion) {
  switch (LowBits(conversion)) {
    case 0x00: case 0x01: case 0x02: case 0x11: case 0x12: return true;
    default: return false;
  }
}

uint32_t ConvertReceivedRecord(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                               platform::HWND window, std::span<uint8_t> record) {
  if (!ConvertsFields(conversion)) return TF_RC_OK;
  const DataTransformEntries& dtw = Engine().dtw;
  return ForEachField(fields, record, [&](uint8_t type, std::span<uint8_t> f, std::size_t) -> uint32_t {
    const auto length = static_cast<uint32_t>(f.size());
    if (type == TF_TYPE_BINARY && (length == 2 || length == 4)) {
      std::reverse(f.begin(), f.end());
    } else if (IsTextType(type)) {
      const uint32_t k = CQ32APPC::Instance().EBCDICToASCII(window, f.data(), f.data(), length);
      if (k == kNoConversionTable || k == kRouterMissing) return TF_RC_NO_CONVERSION_TABLE;
      if (k != 0) {
        if (MarksUnconvertible(conversion) && k <= length) f[k - 1] = '?';
        return TF_RC_TEXT_CONVERSION_WARNING;
      }
    } else if (type == TF_TYPE_ZONED && length > 0) {
      if (!dtw.ZonedToDos) return TF_RC_NO_CONVERSION_TABLE;
      dtw.ZonedToDos(window, f.data(), f.data(), static_cast<int32_t>(length));
      if (UsesDecimalVariants(conversion) && (f.back() & 0xF0) == 0xB0) f.back() = (f.back() & 0x0F) | 0x70;
    } else if (type == TF_TYPE_PACKED && length > 0 && !UsesDecimalVariants(conversion)) {
      if (!dtw.PackedToDos) return TF_RC_NO_CONVERSION_TABLE;
      dtw.PackedToDos(window, f.data(), f.data(), static_cast<int32_t>(length));
    }
    return TF_RC_OK;
  });
}

uint32_t ConvertRecordToSend(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                             platform::HWND window, std::span<uint8_t> record, int32_t* badOffset) {
  if (!ConvertsFields(conversion)) return TF_RC_OK;
  const DataTransformEntries& dtw = Engine().dtw;
  return ForEachField(fields, record, [&](uint8_t type, std::span<uint8_t> f, std::size_t offset) -> uint32_t {
    const auto length = static_cast<uint32_t>(f.size());
    uint32_t k = 0;
    if (type == TF_TYPE_BINARY && (length == 2 || length == 4)) {
      std::reverse(f.begin(), f.end());
    } else if (IsTextType(type)) {
      k = CQ32APPC::Instance().ASCIIToEBCDIC(window, f.data(), f.data(), length);
      if (k == kNoConversionTable || k == kRouterMissing) return TF_RC_NO_CONVERSION_TABLE;
      if (k != 0) return TF_RC_SEND_CONVERSION_WARNING;
    } else if (type == TF_TYPE_ZONED || type == TF_TYPE_PACKED) {
      const DtwConversion convert = type == TF_TYPE_ZONED ? dtw.DosToZoned : dtw.DosToPacked;
      if (!convert) return TF_RC_NO_CONVERSION_TABLE;
      k = convert(window, f.data(), f.data(), static_cast<int32_t>(length));
      if (k != 0) {
        *badOffset = static_cast<int32_t>(offset + k);
        return TF_RC_DECIMAL_DATA_ERROR;
      }
    }
    return TF_RC_OK;
  });
}

}  // namespace engine
