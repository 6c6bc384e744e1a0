// The transfer server's reading of a request text (already in workstation
// characters, upper-cased where names are compared): the object lists of
// EXTRACT, the target and keywords of REPLACE, and the OPTIONS keywords.
// Every function answers a HostMessage-carrying error through
// storage::HostError when the text is not understood.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/host_types.h"

namespace hostemu::transfer {

enum class RequestVerb { Select, Extract, Replace, Options, Other };

// The first word of the text, in any letter case.
RequestVerb VerbOf(std::string_view text);

struct ObjectName {
  std::string library;
  std::string file;
  std::string member;
  std::string format;  // the fourth part: a record format
};

struct ExtractText {
  bool columns = false;        // EXTRACT COLUMNS (else TABLES)
  bool physicalOnly = false;   // TABLES(PHY)
  std::vector<ObjectName> objects;  // empty for the library list
};
ExtractText ParseExtractText(std::string_view text);

struct ReplaceText {
  std::vector<std::string> fields;  // empty: "*", every field
  ObjectName target;                // member empty: named like the file
  bool createFile = false;
  bool createMember = false;
  bool sourceFile = false;
  std::optional<ObjectName> referenceFile;
  std::string publicAuthority;
  std::string fileText;
  std::string memberText;
  int recordLength = 92;
};
ReplaceText ParseReplaceText(std::string_view text);

// OPTIONS: the date and time formats that later SELECTs of the
// conversation use.
storage::DateTimeFormat ParseOptionsText(std::string_view text, storage::DateTimeFormat current);

}  // namespace hostemu::transfer
