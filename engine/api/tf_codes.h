// Function codes and return codes of EHNTF_STF. Callers (the add-in, the
// query interface library, tests) and both stream kinds share this one
// table, so a code means the same thing wherever it is produced.
#pragma once

#include <cstdint>

// Function codes (passed in the low byte of bFunction).
inline constexpr uint8_t TF_START_REQUEST = 1;
inline constexpr uint8_t TF_GET_FIELD = 2;
inline constexpr uint8_t TF_GET_RECORD = 3;
inline constexpr uint8_t TF_END_REQUEST = 4;
inline constexpr uint8_t TF_END_WINDOW = 5;
inline constexpr uint8_t TF_SEND_RECORD = 6;
inline constexpr uint8_t TF_END_CONVERSATION = 7;

// Return codes. 0x2xxx are caller errors, 0x5xxx communication and
// resource errors; a classic stream may also pass on a 16-bit code given by
// the host transfer server.
inline constexpr uint32_t TF_RC_OK = 0x0000;
inline constexpr uint32_t TF_RC_UNKNOWN_CONVERSATION = 0x0103;
inline constexpr uint32_t TF_RC_TEXT_CONVERSION_WARNING = 0x0300;
inline constexpr uint32_t TF_RC_SEND_CONVERSION_WARNING = 0x0302;
inline constexpr uint32_t TF_RC_NO_MORE_DATA = 0x1FFF;
inline constexpr uint32_t TF_RC_TEXT_CONVERSION_FAILED = 0x2002;
inline constexpr uint32_t TF_RC_DECIMAL_DATA_ERROR = 0x2003;
inline constexpr uint32_t TF_RC_RECORD_TOO_LONG = 0x2008;
inline constexpr uint32_t TF_RC_BUSY = 0x2009;
inline constexpr uint32_t TF_RC_NO_REQUEST = 0x2010;
inline constexpr uint32_t TF_RC_NO_FIELD_INFO = 0x2011;
inline constexpr uint32_t TF_RC_NOT_A_RETRIEVE = 0x2012;
inline constexpr uint32_t TF_RC_NOT_A_SEND = 0x2013;
inline constexpr uint32_t TF_RC_BAD_CONVID_POINTER = 0x2019;
inline constexpr uint32_t TF_RC_BAD_FUNCTION = 0x2020;
inline constexpr uint32_t TF_RC_BAD_BUFFER = 0x2021;
inline constexpr uint32_t TF_RC_BAD_RETURN_ADDRESS = 0x2025;
inline constexpr uint32_t TF_RC_BAD_RETURN_LENGTH = 0x2026;
inline constexpr uint32_t TF_RC_BAD_SECOND_CODE = 0x2027;
inline constexpr uint32_t TF_RC_BAD_SYSTEM = 0x2028;
inline constexpr uint32_t TF_RC_OPTIONS_NOT_SUPPORTED = 0x2030;
inline constexpr uint32_t TF_RC_HOST_MESSAGE = 0x3100;
inline constexpr uint32_t TF_RC_NO_CONVERSION_TABLE = 0x5042;
inline constexpr uint32_t TF_RC_CONNECT_FAILED = 0x5048;
inline constexpr uint32_t TF_RC_CONVERSATION_ENDED = 0x5054;
inline constexpr uint32_t TF_RC_NO_MEMORY = 0x5071;
inline constexpr uint32_t TF_RC_COMM_ERROR = 0x5400;
inline constexpr uint32_t TF_RC_PROTOCOL_ERROR = 0x9999;

// Every caller buffer has at least this many writable bytes; records,
// field descriptions and message texts never exceed it.
inline constexpr uint32_t TF_BUFFER_SIZE = 4096;
// A field description returned by TF_GET_FIELD.
inline constexpr uint32_t TF_FIELD_DESCRIPTION_SIZE = 40;

// Field types of a field description (byte 0).
inline constexpr uint8_t TF_TYPE_NOT_CONVERTED = 0;
inline constexpr uint8_t TF_TYPE_BINARY = 1;
inline constexpr uint8_t TF_TYPE_CHARACTER = 2;
inline constexpr uint8_t TF_TYPE_ZONED = 3;
inline constexpr uint8_t TF_TYPE_PACKED = 4;
// Dates, times and timestamps, which arrive as text.
inline constexpr uint8_t TF_TYPE_DATE = 11;
inline constexpr uint8_t TF_TYPE_TIME = 12;
inline constexpr uint8_t TF_TYPE_TIMESTAMP = 13;
// Field description flags (byte 34).
inline constexpr uint8_t TF_FLAG_NULL_CAPABLE = 0x80;
inline constexpr uint8_t TF_FLAG_VARYING = 0x40;

// Conversion code: bit 7 asks for framed records; the low seven bits choose
// the field conversion of the classic stream.
inline constexpr uint8_t TF_CONV_FRAMED = 0x80;
// Indicator bytes of a framed record.
inline constexpr uint8_t TF_INDICATOR_VALUE = 0xF0;
inline constexpr uint8_t TF_INDICATOR_NULL = 0xF1;
