// A value in host form for one field, as both servers put it on the wire and
// read it back from inserts: CHAR as CCSID 37 padded with host blanks, ZONED
// and PACKED in host decimal form (sign F positive, D negative), BINARY 2 and
// 4 big-endian, DATE / TIME / TIMESTAMP as CCSID 37 text in the caller's
// format.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/host_types.h"

namespace hostemu::storage {

// Bytes the field takes in host form under the given date/time format
// (differs from field.length only for DATE and TIME).
int hostLength(const FieldDef& field, const DateTimeFormat& format);

// Appends the host form of `value` (exactly hostLength bytes). A null value
// is written as the type's default (blanks, zeros, 0001-01-01 ...); the
// caller carries the null indicator. A date outside the range of a two-digit
// year format is written as "+" characters, as the host shows it.
// Throws HostError when the value does not fit the field.
void encodeHostValue(const FieldDef& field, const Value& value, const DateTimeFormat& format,
                     std::vector<std::uint8_t>& out);

// Reads a value of the field from its host form (exactly hostLength bytes).
// Dates and times are accepted in the given format and in ISO, USA, EUR and
// JIS. Throws HostError for invalid decimal data or a malformed date.
Value decodeHostValue(const FieldDef& field, std::span<const std::uint8_t> bytes,
                      const DateTimeFormat& format);

// The value a field holds when nothing was given for it (blank text, zero,
// 0001-01-01, 00:00:00, 0001-01-01 00:00:00.000000).
Value defaultValue(const FieldDef& field);

// Checks a value against the field (kind, length, digits, calendar) and
// returns it normalised: decimals rendered with exactly field.decimals
// (extra decimals are truncated, as host assignment does), strings stripped
// of trailing blanks. Throws HostError (SQL0302, SQL0404, SQL0181 ...).
Value normaliseForField(const FieldDef& field, const Value& value);

}  // namespace hostemu::storage
