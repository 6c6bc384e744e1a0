// A reply of the host database server taken apart: header, template,
// message items, data format and result data. The parser checks every
// length against the bytes it was given (a reply is LL bytes, all in hand)
// and refuses the whole reply when anything does not fit, so the stream
// never reads past a received buffer whatever the host sends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dbserver/datastream.h"

namespace engine::dbs {

struct ReplyHeader {
  uint32_t length = 0;  // LL: the whole reply
  uint16_t headerId = 0;
  uint16_t serverId = 0;
  uint32_t instance = 0;
  uint32_t correlation = 0;
  uint16_t templateLength = 0;
  uint16_t replyId = 0;
};

// Reads the 20-byte header at the start of `bytes`; false when fewer are there.
bool ParseReplyHeader(std::span<const uint8_t> bytes, ReplyHeader& header);

// One 54-byte entry of a data format, integers in workstation order.
struct FieldEntry {
  uint16_t sqlType = 0;
  uint16_t length = 0;
  uint16_t scale = 0;
  uint16_t precision = 0;
  uint16_t ccsid = 0;
  uint16_t nameLength = 0;
  uint16_t nameCcsid = 0;
  uint8_t name[30] = {};  // as received (host form when nameCcsid is 37)

  bool NullCapable() const { return (sqlType & 1) != 0; }
};

struct DataFormat {
  uint16_t fieldCount = 0;
  uint16_t recordSize = 0;
  std::vector<FieldEntry> fields;
};

// Result data: offsets into the reply of the indicator area and the rows.
struct ResultData {
  uint32_t rowCount = 0;
  uint16_t columnCount = 0;
  uint16_t indicatorSize = 0;
  uint16_t rowSize = 0;
  std::size_t indicatorOffset = 0;
  std::size_t indicatorBytes = 0;
  std::size_t rowOffset = 0;
  std::size_t rowBytes = 0;  // rowCount x rowSize
};

// A message text item: its CCSID and bytes as received.
struct MessageText {
  uint16_t ccsid = 0;
  std::vector<uint8_t> bytes;
};

struct Reply {
  ReplyHeader header;
  uint16_t errorClass = 0;
  uint32_t returnCode = 0;
  std::optional<MessageText> messageId;  // 7 characters
  std::optional<MessageText> firstLevel;
  std::optional<MessageText> secondLevel;
  std::optional<DataFormat> format;  // 0x3805 or 0x3808, the last one received
  std::optional<ResultData> data;

  // Error class 0, or the end-of-data return code.
  bool Succeeded() const { return errorClass == 0 || returnCode == kEndOfData; }
  bool EndOfData() const { return errorClass != 0 && returnCode == kEndOfData; }
};

// Parses a whole reply (exactly header.length bytes, the header first).
// False for a reply whose header, template or any parameter does not fit,
// whose LL disagrees with the bytes, or that carries an unknown code point.
bool ParseReply(std::span<const uint8_t> bytes, Reply& reply);

}  // namespace engine::dbs
