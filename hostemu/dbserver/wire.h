// The database server's side of the datastream: reading a request message
// (header, template, parameters) with every length checked, and building
// reply messages (header, template with error class and return code,
// message items, data formats, result data).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocols/datastream.h"
#include "storage/host_types.h"

namespace hostemu::dbserver {

// The protocol's vocabulary, shared with the engine that speaks it.
using namespace ::datastream;

// Bytes of each field's null indicator in the result data this host sends.
inline constexpr uint16_t kIndicatorSize = 2;

struct Request {
  uint16_t serverId = 0;
  uint32_t correlation = 0;
  uint16_t requestId = 0;
  uint32_t bitmap = 0;
  uint16_t handles[5] = {};  // return, fill, based-on result set, RPB, descriptor
  std::multimap<uint16_t, std::vector<uint8_t>> params;  // code point -> body

  const std::vector<uint8_t>* param(uint16_t codePoint) const;
  // A string parameter (CCSID, length, text), as UTF-8; nullopt when absent
  // or malformed. Read by the CCSID it is tagged with: an EBCDIC CCSID, or
  // the client's code page (437, 850, 852, ...; an unknown tag as 437).
  std::optional<std::string> text(uint16_t codePoint) const;
  // A native-database EBCDIC text (length, text).
  std::optional<std::string> ebcdicText(uint16_t codePoint) const;
  std::optional<uint16_t> u16(uint16_t codePoint) const;
  std::optional<uint32_t> u32(uint16_t codePoint) const;
};

// Parses a whole request message (LL first, as the session delivers it).
// nullopt when any length does not fit.
std::optional<Request> ParseRequest(std::span<const uint8_t> message);

// A field of a data format, described for the client.
struct FormatField {
  uint16_t sqlType = 0;
  uint16_t length = 0;
  uint16_t scale = 0;
  uint16_t precision = 0;
  uint16_t ccsid = 0;
  std::string name;
};

// The wire description of a host field under a date/time format.
FormatField DescribeField(const storage::FieldDef& field, const storage::DateTimeFormat& format);

class ReplyBuilder {
 public:
  explicit ReplyBuilder(const Request& request);

  void setError(uint16_t errorClass, uint32_t returnCode);
  // Message id and texts, each only when the request's bitmap asks for it.
  void addMessage(const storage::HostMessage& message);
  void addFormat(uint16_t codePoint, const std::vector<FormatField>& fields);
  // Result data: rows already in host form, indicators row-major (2 bytes each).
  void addResultData(uint32_t rowCount, uint16_t columns, uint16_t rowSize, const std::vector<uint8_t>& indicators,
                     const std::vector<uint8_t>& rows);

  std::vector<uint8_t> finish();

 private:
  void param(uint16_t codePoint, std::span<const uint8_t> body);

  const Request& request_;
  std::vector<uint8_t> bytes_;
};


}  // namespace hostemu::dbserver
