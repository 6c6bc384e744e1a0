// Fields of the database-server stream: the transfer type of a data-format
// entry, the 40-byte field description, and the conversion of records
// between host and workstation form by the caller's conversion code.
//
// Field data travels in host form on this stream, as the host keeps it; the
// stream converts each field with the classic stream's field conversion
// (streams/field_conversion.h), so that callers read the same bytes over
// both streams.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dbserver/reply.h"
#include "platform/ui.h"
#include "streams/field_conversion.h"

namespace engine {

class CDBServer;

uint8_t TransferType(const dbs::FieldEntry& field);

// The 40-byte field description of TF_GET_FIELD; the name is turned to
// workstation form when the host sent it in CCSID 37.
void FillFieldDescription(const dbs::FieldEntry& field, CDBServer& server, uint8_t* description);

// Converts one record in place, field by field; fields that would pass the
// record's end are left alone. Every field is converted even after a text
// warning. Results: TF_RC_OK, TF_RC_TEXT_CONVERSION_WARNING,
// TF_RC_NO_CONVERSION_TABLE.
uint32_t ConvertReceivedRecord(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                               platform::HWND window, std::span<uint8_t> record, TextTables& texts);

// Converts a record to send in place. Results: TF_RC_OK,
// TF_RC_SEND_CONVERSION_WARNING, TF_RC_NO_CONVERSION_TABLE,
// TF_RC_DECIMAL_DATA_ERROR with *badOffset = byte offset in the record.
uint32_t ConvertRecordToSend(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                             platform::HWND window, std::span<uint8_t> record, int32_t* badOffset,
                             TextTables& texts);

}  // namespace engine
