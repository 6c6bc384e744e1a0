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

enum class Key { QdxPath, QdxName, AppPath, HelpPath, ConvOptions, userlib };

// The key's name as it stands in the file ("QdxPath", ..., "userlib").
const char* KeyName(Key key);

// The value, or the default when the key (or the file) is missing.
std::string Read(Key key, const std::string& defaultValue = "");
std::optional<std::string> ReadIfPresent(Key key);
bool Write(Key key, const std::string& value);
bool Remove(Key key);

// ConvOptions holds five conversion option indexes, each a digit.
using ConvOptionIndexes = std::array<int, 5>;
// Missing or malformed text gives the defaults (all zero); each index is
// taken from its digit and out-of-range digits fall back to 0.
ConvOptionIndexes ParseConvOptions(const std::string& text);
std::string FormatConvOptions(const ConvOptionIndexes& indexes);

}  // namespace settings
