// The settings file NVD.INI, section [Norvane]: the keys that the installer
// writes and the composer, the add-in and the query interface library read.
// Each call opens, reads or writes, and closes the file (no caching), so
// that every program sees the others' changes at once.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace settings {

inline constexpr const char* kFileName = "NVD.INI";
inline constexpr const char* kSection = "Norvane";

enum class Key { QdxPath, QdxName, AppPath, HelpPath, ConvOptions, userlib, OutputOptions };

// The key's name as it stands in the file ("QdxPath", ..., "userlib").
const char* KeyName(Key key);

// The value, or the default when the key (or the file) is missing. Values
// come back whole; callers that keep a fixed-size copy cut it themselves.
// Write refuses values with line breaks (they would start new keys).
std::string Read(Key key, const std::string& defaultValue = "");
std::optional<std::string> ReadIfPresent(Key key);
bool Write(Key key, const std::string& value);
bool Remove(Key key);

// ConvOptions holds the five conversion options of the spreadsheet add-in,
// written "%d,%d,%d,%d,%d": ignore decimal errors (0 no, anything else
// yes), then the indexes of the time format (0-6), time separator (0-5),
// date format (0-9) and date separator (0-6).
using ConvOptionIndexes = std::array<int, 5>;
inline constexpr ConvOptionIndexes kConvOptionDefaults = {0, 1, 1, 1, 1};
// The largest valid value of each position (the first has no table behind
// it: any nonzero value means yes).
inline constexpr ConvOptionIndexes kConvOptionMaxima = {1, 6, 5, 9, 6};

// Reads the text as the add-in does: split at commas, where runs of commas
// count as one (empty pieces are skipped); the first five pieces, read as
// decimal integers (leading blanks and one sign allowed, reading stops at
// the first other character, no digits give 0), fill positions 1 to 5;
// further pieces are ignored; positions without a piece keep their default.
// An empty text gives the defaults.
//
// An index outside its table (positions 2 to 5) falls back to its default,
// so that whoever looks the word up never reads outside the table.
ConvOptionIndexes ParseConvOptions(const std::string& text);
std::string FormatConvOptions(const ConvOptionIndexes& indexes);

// The options as stored in NVD.INI (read as at most 199 characters, as the
// add-in reads them), and writing them back.
ConvOptionIndexes ReadConvOptions();
bool WriteConvOptions(const ConvOptionIndexes& indexes);

// OutputOptions: how a result is placed beyond the plain cells the add-in
// always wrote, as the person chose it for the add-in and the shell alike.
// Written "%d,%d,%d,%d" (0 no, anything else yes, read like ConvOptions;
// missing positions are no): trailing blanks trimmed, a null value an empty
// cell, date, time and timestamp fields as date cells, numbers shown with
// their field's decimal places (and a bold, frozen header row in .xlsx).
struct OutputOptions {
  bool trim = false;
  bool emptyNulls = false;
  bool dates = false;
  bool formats = false;
  bool operator==(const OutputOptions&) const = default;
};
OutputOptions ParseOutputOptions(const std::string& text);
std::string FormatOutputOptions(const OutputOptions& options);
OutputOptions ReadOutputOptions();
bool WriteOutputOptions(const OutputOptions& options);

}  // namespace settings
