/*
 * Builds the listings an EXTRACT request asks for: libraries, the files of a library, the members
 * of a file, the record formats of a member, or one record per field of one or more files.
 * ListCatalog picks the listing from which parts of the request's object name are filled in. One
 * helper then queries the database and fills a CatalogListing. Its columns give the record layout,
 * and each row holds one value per column in that order. A missing library or file throws
 * HostError with a CPF98xx message for the caller to report.
 */
#include "transfer/catalog_rows.h"

namespace hostemu::transfer {
namespace {

using storage::FieldDef;
using storage::HostError;
using storage::HostMessage;
using storage::Row;
using storage::Value;

// Name widths: library 10; "LIB/FILE" 21 (shown in 25); "LIB/FILE(MEMBER)" 33;
// "LIB/FILE(MEMBER,FORMAT)" 44 (shown in 46). The text follows the name.
constexpr int kLibraryWidth = 10;
constexpr int kFileWidth = 25;
constexpr int kMemberWidth = 33;
constexpr int kFormatWidth = 46;
constexpr int kTextWidth = 50;

// Every name listing starts with these two columns. A caller may append more (Files adds
// ATTRIBUTE) before pushing rows that match the column order.
CatalogListing NamedListing(int nameWidth) {
  CatalogListing listing;
  listing.columns = {FieldDef::character("NAME", nameWidth), FieldDef::character("TEXT", kTextWidth)};
  return listing;
}

// A library name beginning with '*' is not looked up here; it goes on to the database query as it
// is. Any other name the database does not hold throws CPF9810.
void RequireLibrary(storage::Database& db, const std::string& library) {
  if (!library.starts_with("*") && !db.library(library)) {
    throw HostError(HostMessage{"CPF9810", "Library " + library + " not found.", ""});
  }
}

CatalogListing Libraries(storage::Database& db) {
  CatalogListing listing = NamedListing(kLibraryWidth);
  for (const auto& library : db.libraries()) {
    listing.rows.push_back({Value::ofString(library.name), Value::ofString(library.text)});
  }
  return listing;
}

CatalogListing Files(storage::Database& db, const ObjectName& object, bool physicalOnly) {
  RequireLibrary(db, object.library);
  CatalogListing listing = NamedListing(kFileWidth);
  listing.columns.push_back(FieldDef::character("ATTRIBUTE", 10));
  const auto selection = physicalOnly ? storage::FileSelection::PhysicalOnly : storage::FileSelection::All;
  // object.file is passed on as the file filter; ListCatalog sends an empty name or one ending in
  // '*' here.
  for (const auto& file : db.files(object.library, selection, object.file)) {
    const bool source = file.kind == storage::FileKind::Source;
    // The name uses each file's own library rather than the requested one, and every kind other
    // than Source shows PF-DTA.
    listing.rows.push_back({Value::ofString(file.library + "/" + file.name), Value::ofString(file.text),
                            Value::ofString(source ? "PF-SRC" : "PF-DTA")});
  }
  return listing;
}

CatalogListing Members(storage::Database& db, const ObjectName& object) {
  RequireLibrary(db, object.library);
  if (!db.file(object.library, object.file)) {
    throw HostError(HostMessage{"CPF9812", "File " + object.file + " in library " + object.library + " not found.", ""});
  }
  CatalogListing listing = NamedListing(kMemberWidth);
  for (const auto& member : db.members(object.library, object.file)) {
    listing.rows.push_back(
        {Value::ofString(object.library + "/" + object.file + "(" + member.name + ")"), Value::ofString(member.text)});
  }
  return listing;
}

CatalogListing Formats(storage::Database& db, const ObjectName& object) {
  // Only the member name comes from resolveMember. The formats listed depend on library and file
  // alone, and each row repeats the resolved member, e.g. "L/F(M,FMT1)".
  const storage::MemberRef member = db.resolveMember({object.library, object.file, object.member});
  CatalogListing listing = NamedListing(kFormatWidth);
  for (const auto& format : db.recordFormats(object.library, object.file)) {
    listing.rows.push_back({Value::ofString(object.library + "/" + object.file + "(" + member.member + "," +
                                            format.name + ")"),
                            Value::ofString(format.text)});
  }
  return listing;
}

// One record per field (271 bytes): name, type word, length, digits and
// decimal positions, the field's text, and where it comes from. The query
// interface library hands it on with a filler byte put in after the type
// word, so the text must follow the three numbers directly.
CatalogListing Fields(storage::Database& db, const std::vector<ObjectName>& objects) {
  CatalogListing listing;
  listing.columns = {FieldDef::character("NAME", 10),  FieldDef::character("TYPE", 5),
                     FieldDef::binary("LENGTH", 2),
                     FieldDef::binary("DIGITS", 2),    FieldDef::binary("DECIMALS", 2),
                     FieldDef::character("TEXT", kTextWidth), FieldDef::character("INFO", 200)};
  // Objects are checked and listed in request order, and the first missing library or file throws,
  // so no partial listing is returned.
  for (const ObjectName& object : objects) {
    RequireLibrary(db, object.library);
    if (!db.file(object.library, object.file)) {
      throw HostError(
          HostMessage{"CPF9812", "File " + object.file + " in library " + object.library + " not found.", ""});
    }
    for (const FieldDef& field : db.fields(object.library, object.file)) {
      // For a nullable field of L/F the INFO value reads "L/F NULLS", otherwise just "L/F".
      const std::string info = object.library + "/" + object.file + (field.nullable ? " NULLS" : "");
      listing.rows.push_back({Value::ofString(field.name), Value::ofString(std::string(storage::hostTypeWord(field.type))),
                              Value::ofInteger(field.length), Value::ofInteger(field.digits),
                              Value::ofInteger(field.decimals), Value::ofString(field.text), Value::ofString(info)});
    }
  }
  return listing;
}

}  // namespace

// Traced by the last object named: "L/" lists L's files, "L/A*" the matching files, "L/F" the
// members of F, "L/F(M)" the formats, and "L/F(M,R)" falls back to the library list. Earlier
// objects count only for COLUMNS, which walks all of them.
CatalogListing ListCatalog(storage::Database& db, const ExtractText& request) {
  if (request.columns) return Fields(db, request.objects);
  if (request.objects.empty()) return Libraries(db);
  const ObjectName& object = request.objects.back();
  if (object.file.empty()) return Files(db, object, request.physicalOnly);
  if (object.member.empty()) {
    // A generic file name lists the matching files.
    if (object.file.ends_with("*")) return Files(db, object, request.physicalOnly);
    return Members(db, object);
  }
  if (object.format.empty()) return Formats(db, object);
  return Libraries(db);
}

}  // namespace hostemu::transfer
