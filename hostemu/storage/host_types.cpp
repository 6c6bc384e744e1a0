/*
 * Builds a field description for each host type, with the record length and digit count that the
 * type implies. Text fields get the host CCSID and numeric fields get CCSID 0. It also names types
 * as catalog listings show them, carries host messages inside an exception, and checks and folds
 * host names. Every factory goes through one helper, so nullable always starts false and is set
 * only by orNull.
 */
#include "storage/host_types.h"

#include <algorithm>

namespace hostemu::storage {
namespace {

FieldDef make(std::string name, HostType type, int length, int digits, int decimals, int ccsid,
              std::string text) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  f.length = length;
  f.digits = digits;
  f.decimals = decimals;
  f.ccsid = ccsid;
  f.text = std::move(text);
  return f;
}

}  // namespace

FieldDef FieldDef::character(std::string name, int length, std::string text) {
  return make(std::move(name), HostType::Char, length, 0, 0, kHostCcsid, std::move(text));
}
FieldDef FieldDef::zoned(std::string name, int digits, int decimals, std::string text) {
  // A ZONED field takes one byte per digit.
  return make(std::move(name), HostType::Zoned, digits, digits, decimals, 0, std::move(text));
}
FieldDef FieldDef::packed(std::string name, int digits, int decimals, std::string text) {
  // This is digits plus a sign nibble, rounded up to whole bytes: 7 digits give 4 bytes, and 6
  // digits also give 4, with one leading zero nibble.
  return make(std::move(name), HostType::Packed, digits / 2 + 1, digits, decimals, 0,
              std::move(text));
}
FieldDef FieldDef::binary(std::string name, int bytes, int decimals, std::string text) {
  // Any size other than 2 is given 9 digits.
  return make(std::move(name), HostType::Binary, bytes, bytes == 2 ? 4 : 9, decimals, 0,
              std::move(text));
}
FieldDef FieldDef::date(std::string name, std::string text) {
  // These are the ISO text lengths: 10 for DATE, 8 for TIME, 26 for TIMESTAMP.
  return make(std::move(name), HostType::Date, 10, 0, 0, kHostCcsid, std::move(text));
}
FieldDef FieldDef::time(std::string name, std::string text) {
  return make(std::move(name), HostType::Time, 8, 0, 0, kHostCcsid, std::move(text));
}
FieldDef FieldDef::timestamp(std::string name, std::string text) {
  return make(std::move(name), HostType::Timestamp, 26, 0, 0, kHostCcsid, std::move(text));
}

// Qualified for rvalues so it chains on a factory result, as in FieldDef::date("X").orNull(); the
// returned reference is moved from.
FieldDef&& FieldDef::orNull() && {
  nullable = true;
  return std::move(*this);
}

bool FieldDef::isNumeric() const {
  return type == HostType::Zoned || type == HostType::Packed || type == HostType::Binary;
}

std::string_view hostTypeWord(HostType type) {
  switch (type) {
    case HostType::Char: return "CHAR";
    case HostType::Zoned: return "ZONED";
    case HostType::Packed: return "PACK";
    case HostType::Binary: return "BIN";
    case HostType::Date: return "DATE";
    case HostType::Time: return "TIME";
    case HostType::Timestamp: return "TSTMP";
  }
  return "CHAR";
}

// what() gives "id: text"; the help text is reachable only through message().
HostError::HostError(HostMessage message)
    : std::runtime_error(message.id + ": " + message.text), message_(std::move(message)) {}

bool isValidHostName(std::string_view name) {
  if (name.empty() || name.size() > 10) return false;
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#' || c == '@' ||
           c == '$';
  };
  // A leading digit or underscore is refused; lower-case letters fail allowed, so names must be
  // folded before the check.
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_') return false;
  return std::all_of(name.begin(), name.end(), allowed);
}

// Only the ASCII letters a-z change; every other byte, including UTF-8 sequences, is copied as it
// is.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace hostemu::storage
