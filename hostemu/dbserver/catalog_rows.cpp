/*
 * Builds the object-information listings that the database server returns. Each List function
 * first checks that the named library or file exists. It then picks a NAME width that makes up for
 * the qualifier the transfer engine puts in front of the row, and adds one row per catalog entry.
 * Layout turns the host field definitions into wire format fields using the default
 * DateTimeFormat, and keeps the definitions so the server can encode each row with them.
 */
#include "dbserver/catalog_rows.h"

#include <algorithm>

namespace hostemu::dbserver {

namespace {

using storage::FieldDef;
using storage::Value;

constexpr int kTextWidth = 50;
constexpr int kNameWidth = 10;

storage::HostMessage NotFound(const std::string& what) {
  return {"CPF9812", what + " not found.", "The object named in the request does not exist on this system."};
}

// Counts at most 10 characters of a name, so a longer name cannot shrink a NAME field past the
// widths the layout table assumes; a 12-character library counts as 10.
int Len(const std::string& s) { return static_cast<int>(std::min<std::size_t>(s.size(), kNameWidth)); }

CatalogListing Layout(std::vector<FieldDef> defs) {
  CatalogListing listing;
  const storage::DateTimeFormat iso;
  for (const FieldDef& d : defs) listing.fields.push_back(DescribeField(d, iso));
  listing.defs = std::move(defs);
  return listing;
}

// The floor of 10 matches the library listing's NAME width. It is also the members listing's
// narrowest case, 30 - 10 - 10.
CatalogListing NameAndText(int nameWidth) {
  return Layout({FieldDef::character("NAME", std::max(nameWidth, kNameWidth)),
                 FieldDef::character("TEXT", kTextWidth)});
}

void AddRow(CatalogListing& listing, const std::string& name, const std::string& text) {
  // Only the text is cut, to the 50 characters of the TEXT field; the name goes in as given.
  listing.rows.push_back({Value::ofString(name), Value::ofString(text.substr(0, kTextWidth))});
}

void RequireFile(storage::Database& db, const std::string& library, const std::string& file) {
  if (!db.file(library, file)) throw storage::HostError(NotFound("File " + library + "/" + file));
}

}  // namespace

CatalogListing ListLibraries(storage::Database& db) {
  CatalogListing listing = NameAndText(kNameWidth);
  for (const storage::LibraryInfo& l : db.libraries()) AddRow(listing, l.name, l.text);
  return listing;
}

CatalogListing ListFiles(storage::Database& db, const std::string& library, const std::string& file,
                         storage::FileSelection selection) {
  // An empty library is refused as not found. A name starting with '*' skips the existence check
  // and goes to db.files as it is.
  if (library.empty() || (library[0] != '*' && !db.library(library))) {
    throw storage::HostError(NotFound("Library " + library));
  }
  // Library "MYLIB" (5 characters): NAME is 19 wide, "MYLIB/" adds 6, so the text starts at 25.
  CatalogListing listing = NameAndText(24 - Len(library));
  for (const storage::FileInfo& f : db.files(library, selection, file)) AddRow(listing, f.name, f.text);
  return listing;
}

CatalogListing ListMembers(storage::Database& db, const std::string& library, const std::string& file) {
  RequireFile(db, library, file);
  // Library "LIB" and file "FILE": NAME is 30 - 3 - 4 = 23, "LIB/FILE(" adds 9 and ")" adds 1, so
  // the text starts at 33.
  CatalogListing listing = NameAndText(30 - Len(library) - Len(file));
  for (const storage::MemberInfo& m : db.members(library, file)) AddRow(listing, m.name, m.text);
  return listing;
}

CatalogListing ListRecordFormats(storage::Database& db, const std::string& library, const std::string& file) {
  RequireFile(db, library, file);
  const std::vector<storage::MemberInfo> members = db.members(library, file);
  // With no members the file's own name stands in. For "LIB/FILE(FILE," (14 characters) NAME is 42
  // - 3 - 4 - 4 = 31, and with ")" the text starts at 46.
  const int member = members.empty() ? Len(file) : Len(members.front().name);
  CatalogListing listing = NameAndText(42 - Len(library) - Len(file) - member);
  for (const storage::RecordFormatInfo& r : db.recordFormats(library, file)) AddRow(listing, r.name, r.text);
  return listing;
}

CatalogListing ListFields(storage::Database& db, const std::string& library, const std::string& file) {
  RequireFile(db, library, file);
  // LENGTH, DIGITS and DECIMALS are 2-byte binary fields filled from the FieldDef's length, digits
  // and decimals.
  CatalogListing listing =
      Layout({FieldDef::character("NAME", kNameWidth), FieldDef::character("TYPE", 5), FieldDef::binary("LENGTH", 2),
              FieldDef::binary("DIGITS", 2), FieldDef::binary("DECIMALS", 2), FieldDef::character("TEXT", kTextWidth)});
  for (const FieldDef& f : db.fields(library, file)) {
    listing.rows.push_back({Value::ofString(f.name), Value::ofString(std::string(storage::hostTypeWord(f.type))),
                            Value::ofInteger(f.length), Value::ofInteger(f.digits), Value::ofInteger(f.decimals),
                            Value::ofString(f.text.substr(0, kTextWidth))});
  }
  return listing;
}

}  // namespace hostemu::dbserver
