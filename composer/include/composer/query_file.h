// The bytes of a version 120 query file (.QDX): lines of comma-separated
// items ended by CR LF, fixed-width quoted texts, 16-bit decimal numbers.
// These functions only turn a model into bytes and bytes into a model; the
// messages, settings and file handling around them are in session.h.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "composer/query_model.h"

namespace composer {

inline constexpr int16_t kQueryFileVersion = 120;

// A line longer than this holds more than any item of the format can (the
// statement line is 4100 characters); the reader refuses it rather than
// buffering whatever it is given.
inline constexpr std::size_t kMaxQueryFileLine = 8192;

// The whole file for the model as it stands, with the statement, length,
// options word and selected-field count last composed (the caller composes
// first). A double quote, CR or LF inside a text could not be read back and
// is written as an apostrophe or a blank.
std::string FormatQueryFile(const QueryData& query);

enum class ReadOutcome {
  Ok,
  NewerVersion,  // line 1 went into the description; nothing else changed
  Malformed,     // the sections read before the fault are kept, the rest emptied
};

// Reads a query file into the model the way the composer opens one: line 1
// replaces the description at once, then the version is checked, then the
// page 1 options, system, statement and each section replace the model's.
// Every index a record holds is checked against the sections before it, so
// the model never names a record that does not exist.
ReadOutcome ReadQueryContent(std::istream& in, QueryModel& model);

}  // namespace composer
