// Rows of the object-information listings (libraries, files, members,
// record formats, fields), laid out for the readers behind the transfer
// engine. The engine puts a qualifier in front of each file, member and
// record-format row ("LIB/", "LIB/FILE(" ... ")", "LIB/FILE(MBR," ... ")"),
// and the query composer reads the qualified row at fixed offsets:
//
//   listing        name field            description (50) at    composer reads
//   libraries      10                    10                     -
//   files          24 - len(library)     25 after "LIB/"        name 0..20, text 25..74
//   members        30 - len(lib+file)    33 after "LIB/FILE(" and ")"  name 0..32, text 33..82
//   formats        42 - len(lib+file+mbr) 46 after "LIB/FILE(MBR," and ")"  name 0..43, text 46..95
//   fields         name 10, type word 5, length, digits, decimals (BINARY 2 each), text 50
//
// so the name field shrinks by exactly what the qualifier adds and the text
// lands at the same offset for library names of 1 to 10 characters. The
// record-format request does not carry the member the client names, so its
// rows count with the length of the file's first member (by default named
// like the file).
#pragma once

#include <string>
#include <vector>

#include "dbserver/wire.h"
#include "storage/database.h"

namespace hostemu::dbserver {

struct CatalogListing {
  std::vector<FormatField> fields;
  std::vector<std::vector<storage::Value>> rows;
  std::vector<storage::FieldDef> defs;  // host fields of the row layout
};

CatalogListing ListLibraries(storage::Database& db);
CatalogListing ListFiles(storage::Database& db, const std::string& library, const std::string& file,
                         storage::FileSelection selection);
CatalogListing ListMembers(storage::Database& db, const std::string& library, const std::string& file);
CatalogListing ListRecordFormats(storage::Database& db, const std::string& library, const std::string& file);
CatalogListing ListFields(storage::Database& db, const std::string& library, const std::string& file);

}  // namespace hostemu::dbserver
