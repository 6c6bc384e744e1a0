#include "streams/dbs_fields.h"

#include <cstring>

#include "api/tf_codes.h"
#include "dbserver/cdbserver.h"
#include "platform/byte_order.h"

namespace engine {

namespace {

// Walks the fields of a record, handing each field's entry and bytes to fn;
// stops at a field that would pass the record's end, and at a result that
// ends the record (no table, bad decimal data). A warning is kept and the
// walk goes on, so later fields are converted too.
template <typename Fn>
uint32_t ForEachField(const std::vector<dbs::FieldEntry>& fields, std::span<uint8_t> record, Fn fn) {
  std::size_t offset = 0;
  uint32_t result = TF_RC_OK;
  for (const dbs::FieldEntry& field : fields) {
    if (field.length > record.size() - offset) break;
    const uint32_t rc = fn(field, record.subspan(offset, field.length), offset);
    if (rc == TF_RC_NO_CONVERSION_TABLE || rc == TF_RC_DECIMAL_DATA_ERROR) return rc;
    if (rc != TF_RC_OK) result = rc;
    offset += field.length;
  }
  return result;
}

}  // namespace

uint8_t TransferType(const dbs::FieldEntry& field) {
  switch (field.sqlType & ~dbs::kSqlTypeNullable) {
    case dbs::kSqlTypeChar: return field.ccsid == dbs::kNoCcsid ? TF_TYPE_NOT_CONVERTED : TF_TYPE_CHARACTER;
    case dbs::kSqlTypePacked: return TF_TYPE_PACKED;
    case dbs::kSqlTypeZoned: return TF_TYPE_ZONED;
    case dbs::kSqlTypeBinary: return TF_TYPE_BINARY;
    // Dates and times are texts on the wire; reported like the classic
    // stream's types 11 to 13 so callers take them as text, not drop them.
    case dbs::kSqlTypeDate: return TF_TYPE_DATE;
    case dbs::kSqlTypeTime: return TF_TYPE_TIME;
    case dbs::kSqlTypeTimestamp: return TF_TYPE_TIMESTAMP;
    default: return TF_TYPE_NOT_CONVERTED;
  }
}

void FillFieldDescription(const dbs::FieldEntry& field, CDBServer& server, uint8_t* d) {
  std::memset(d, ' ', TF_FIELD_DESCRIPTION_SIZE);
  const uint8_t type = TransferType(field);
  d[0] = type;
  byteorder::write16le(d + 1, static_cast<uint16_t>(field.length));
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

uint32_t ConvertReceivedRecord(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                               platform::HWND window, std::span<uint8_t> record, TextTables& texts) {
  return ForEachField(fields, record, [&](const dbs::FieldEntry& entry, std::span<uint8_t> field, std::size_t) {
    return ConvertReceivedField(TransferType(entry), conversion, window, field, texts, entry.ccsid);
  });
}

uint32_t ConvertRecordToSend(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                             platform::HWND window, std::span<uint8_t> record, int32_t* badOffset,
                             TextTables& texts) {
  return ForEachField(fields, record, [&](const dbs::FieldEntry& entry, std::span<uint8_t> field, std::size_t offset) {
    uint32_t bad = 0;
    const uint32_t rc = ConvertFieldToSend(TransferType(entry), conversion, window, field, &bad, texts, entry.ccsid);
    // The decimal error ends the record; of text warnings the first counts.
    if (rc == TF_RC_DECIMAL_DATA_ERROR || (rc == TF_RC_SEND_CONVERSION_WARNING && *badOffset == 0))
      *badOffset = static_cast<int32_t>(offset + bad);
    return rc;
  });
}

}  // namespace engine
