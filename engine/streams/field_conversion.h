// The conversion of one record field between host and workstation form by
// the caller's conversion code, shared by the classic and the
// database-server stream so that both deliver the same bytes. Each stream
// walks its own records (framing, varying lengths, indicator bytes) and
// hands every field's type and bytes to these functions.
//
// Conversion codes (low seven bits): 0x00 leaves fields as the host keeps
// them; 0x01 and 0x02 convert binary, text, zoned and packed fields; 0x11
// and 0x12 mark negative zoned values with zone 7 and leave packed fields
// in host form. 0x02 and 0x12 put a '?' where a character has no
// workstation form.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ui.h"
#include "streams/text_tables.h"

namespace engine {

// Whether the low bits of a conversion code are one the streams know.
bool ConversionCodeKnown(uint8_t conversion);

// Whether fields of this transfer type travel as text (character, date,
// time, timestamp).
bool IsTextTransferType(uint8_t type);

// `ccsid` is the host CCSID of a text field when the host names it (the
// database-server stream), 0 for the router's configured one (the classic
// stream, whose server converts to that). Texts are converted by the
// request's `texts`, which take each table from the router once.
//
// Converts one received field in place. Results: TF_RC_OK,
// TF_RC_TEXT_CONVERSION_WARNING (the field is converted all the same),
// TF_RC_NO_CONVERSION_TABLE (router or data-transform library missing).
uint32_t ConvertReceivedField(uint8_t type, uint8_t conversion, platform::HWND window, std::span<uint8_t> field,
                              TextTables& texts, uint16_t ccsid = 0);

// Converts one field to send in place. Results: TF_RC_OK,
// TF_RC_SEND_CONVERSION_WARNING (a character has no host form; the record
// is not sent), TF_RC_NO_CONVERSION_TABLE, and
// TF_RC_DECIMAL_DATA_ERROR; with either of those two *badPosition is the
// 1-based position of the first bad byte in the field.
uint32_t ConvertFieldToSend(uint8_t type, uint8_t conversion, platform::HWND window, std::span<uint8_t> field,
                            uint32_t* badPosition, TextTables& texts, uint16_t ccsid = 0);

}  // namespace engine
