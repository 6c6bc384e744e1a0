// Fields of the database-server stream: the transfer type of a data-format
// entry, the 40-byte field description, and the conversion of records
// between host and workstation form by the caller's conversion code.
//
// Field data travels in host form on this stream, as the host keeps it; the
// stream converts it the way the classic stream does (low bits of the
// conversion code: 0x00 none, 0x01 / 0x02 all fields, 0x11 / 0x12 with the
// zoned and packed variants), so that callers read the same bytes over both
// streams.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dbserver/reply.h"
#include "platform/ui.h"

namespace engine {

class CDBServer;

// Transfer types of date, time and timestamp columns: text-like, as the
// classic stream's types 11 to 13.
inline constexpr uint8_t kTransferTypeDate = 11;
inline constexpr uint8_t kTransferTypeTime = 12;
inline constexpr uint8_t kTransferTypeTimestamp = 13;

uint8_t TransferType(const dbs::FieldEntry& field);

// The 40-byte field description of TF_GET_FIELD; the name is turned to
// workstation form when the host sent it in CCSID 37.
void FillFieldDescription(const dbs::FieldEntry& field, CDBServer& server, uint8_t* description);

// Whether the low bits of a conversion code are one this stream knows.
bool ConversionCodeKnown(uint8_t conversion);

// Converts one record in place, field by field (the fields' lengths must
// add up to at most the record's size). Results: TF_RC_OK,
// TF_RC_TEXT_CONVERSION_WARNING (a '?' stands in for unconvertible
// characters when the code asks for it), TF_RC_NO_CONVERSION_TABLE.
uint32_t ConvertReceivedRecord(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                               platform::HWND window, std::span<uint8_t> record);

// Converts a record to send in place. Results: TF_RC_OK,
// TF_RC_SEND_CONVERSION_WARNING, TF_RC_NO_CONVERSION_TABLE,
// TF_RC_DECIMAL_DATA_ERROR with *badOffset = byte offset in the record.
uint32_t ConvertRecordToSend(const std::vector<dbs::FieldEntry>& fields, uint8_t conversion,
                             platform::HWND window, std::span<uint8_t> record, int32_t* badOffset);

}  // namespace engine
