/*
 * Serves one database-server connection: reads requests until the client stops or a request cannot
 * be parsed, and sends each one to the SQL, native-database or object-information handler by
 * server id. A HostError thrown while handling becomes an error reply, and the session goes on; a
 * failed write ends it. The SQL side keeps state per session: the date and time format, the
 * columns of prepared statements, RPB statement texts, one prepared INSERT, and an open cursor
 * with a one-row lookahead plus one block read ahead. Native requests create files and members,
 * clear or remove members and set overrides. Files this session created are exempt from its
 * authority checks. Commitment control starts at the first commit or rollback.
 */
#include "dbserver/database_server.h"

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dbserver/catalog_rows.h"
#include "dbserver/wire.h"
#include "net/host_log.h"
#include "platform/byte_order.h"
#include "sql/translate.h"
#include "storage/host_codec.h"

namespace hostemu::dbserver {

namespace {

using storage::FieldDef;
using storage::HostError;
using storage::HostMessage;

// Reply blocks of a stream fetch. An APPC logical record is at most 32767
// bytes; a socket session takes larger blocks, which reach the client in
// several receives.
constexpr std::size_t kSocketBlockBytes = 64 * 1024;
// Stays below the 32767-byte APPC record limit, leaving room for the reply's other parts.
constexpr std::size_t kAppcBlockBytes = 30 * 1024;
// A stream fetch is answered by this many replies; the client asks for
// more after it has read them.
constexpr int kRepliesPerFetch = 2;
// SQL-server failures are reported with class 2, all other servers with class 1; the return code
// is all ones in both cases.
constexpr uint16_t kErrorClassSql = 2;
constexpr uint16_t kErrorClassRequest = 1;
constexpr uint32_t kErrorReturnCode = 0xFFFFFFFF;

HostMessage NotAuthorized(const std::string& library, const std::string& file) {
  return {"CPF2189", "Not authorized to object " + file + " in " + library + " type *FILE.",
          "The file's public authority does not allow changes by this user."};
}

HostMessage Missing(const std::string& what) {
  return {"CPF9899", what + " missing in the request.", "The request does not name " + what + "."};
}

// Codes past the last known value are clamped: a date format code of 9 is taken as 7, and a date
// separator code above 4 gets the last character of its table, a blank.
storage::DateFormat DateFormatOf(uint16_t code) { return static_cast<storage::DateFormat>(std::min<uint16_t>(code, 7)); }
storage::TimeFormat TimeFormatOf(uint16_t code) { return static_cast<storage::TimeFormat>(std::min<uint16_t>(code, 4)); }
char DateSeparatorOf(uint16_t code) { return "/-., "[std::min<uint16_t>(code, 4)]; }
char TimeSeparatorOf(uint16_t code) { return ":., "[std::min<uint16_t>(code, 3)]; }

class Session {
 public:
  Session(net::DatabaseSession& io, storage::Database& db) : io_(io), db_(db) {}

  void run() {
    // The loop ends when readMessage yields nothing, and also whenever a reply cannot be written.
    while (auto message = io_.readMessage()) {
      const std::optional<Request> request = ParseRequest(*message);
      if (!request) {
        net::HostLog("database server: malformed request from " + io_.user() + "; session ended");
        return;
      }
      if (!handle(*request)) return;
    }
  }

 private:
  // Replies to one request; false when the client is gone.
  bool handle(const Request& r) {
    // Only HostError is caught here. Any other exception leaves run and reaches the catch in
    // MakeDatabaseServer, which ends the session.
    try {
      switch (r.serverId) {
        case kServerSql: return handleSql(r);
        case kServerNdb: return handleNdb(r);
        case kServerRoi: return handleRoi(r);
        default: throw HostError({"CPF9898", "Unknown server requested.", "The request names no server of this host."});
      }
    } catch (const HostError& e) {
      net::HostLog("database server: refused a request of " + io_.user() + ": " + e.message().id + " " +
                   e.message().text);
      return replyError(r, r.serverId == kServerSql ? kErrorClassSql : kErrorClassRequest, e.message());
    }
  }

  bool send(const Request& r, ReplyBuilder& reply) {
    // With the reply bit clear, the builder is never finished and the request counts as answered.
    if (!(r.bitmap & kWantReply)) return true;  // the client asked for no reply
    const std::vector<uint8_t> bytes = reply.finish();
    return io_.writeMessage(bytes);
  }
  bool replyOk(const Request& r) {
    ReplyBuilder reply(r);
    return send(r, reply);
  }
  bool replyError(const Request& r, uint16_t errorClass, const HostMessage& message) {
    ReplyBuilder reply(r);
    reply.setError(errorClass, kErrorReturnCode);
    reply.addMessage(message);
    return send(r, reply);
  }

  // A missing or empty parameter is refused with CPF9899. Otherwise the value comes back
  // upper-cased, so every name taken through Need is looked up in upper case.
  static std::string Need(const std::optional<std::string>& text, const char* what) {
    if (!text || text->empty()) throw HostError(Missing(what));
    return storage::upperAscii(*text);
  }

  // ---- SQL ----------------------------------------------------------------
  bool handleSql(const Request& r) {
    switch (r.requestId) {
      case datastream::sql::kStreamFetch: return streamFetch(r);
      case datastream::sql::kSetServerAttributes: setAttributes(r); return replyOk(r);
      case datastream::sql::kPrepare: prepare(r); return replyOk(r);
      case datastream::sql::kDescribe: return describe(r);
      case datastream::sql::kCreateRpb:
        // Keeps the statement text under the RPB handle (empty when none was sent). prepareInsert
        // falls back to it when its request carries no text.
        rpbText_[r.handles[kHandleRpb]] = r.text(datastream::sql::kCpStatementText).value_or("");
        return replyOk(r);
      case datastream::sql::kPrepareAndDescribe: return prepareInsert(r);
      // Returns without calling send, so no reply is written even when the client asked for one.
      case datastream::sql::kChangeDescriptor: return true;  // the descriptor: rows are read by the prepared fields
      // Joins the unit of work before rows are written, so under commitment control they wait for
      // the next commit or rollback.
      case datastream::sql::kExecute: joinUnitOfWork(); executeInsert(r); return replyOk(r);
      case datastream::sql::kCommit:
      case datastream::sql::kRollback: endUnitOfWork(r.requestId == datastream::sql::kCommit); return replyOk(r);
      case datastream::sql::kClose: closeCursor(); return replyOk(r);
      case datastream::sql::kDeleteRpb: rpbText_.erase(r.handles[kHandleRpb]); return replyOk(r);
      case datastream::sql::kEndCommunication: return replyOk(r);
      default: throw HostError({"SQL0084", "SQL statement not allowed.", "The request is not supported by this server."});
    }
  }

  void setAttributes(const Request& r) {
    if (auto v = r.u16(datastream::sql::attr::kCpDateFormat)) format_.date = DateFormatOf(*v);
    if (auto v = r.u16(datastream::sql::attr::kCpDateSeparator)) format_.dateSeparator = DateSeparatorOf(*v);
    if (auto v = r.u16(datastream::sql::attr::kCpTimeFormat)) format_.time = TimeFormatOf(*v);
    if (auto v = r.u16(datastream::sql::attr::kCpTimeSeparator)) format_.timeSeparator = TimeSeparatorOf(*v);
  }

  void prepare(const Request& r) {
    const std::string name = r.text(datastream::sql::kCpStatementName).value_or("");
    const std::string text = Need(r.text(datastream::sql::kCpStatementText), "a statement text");
    // Keeps only the columns of the translated SELECT, keyed by statement name. The empty name is
    // a valid key, and preparing a name again replaces its entry.
    prepared_[name] = sql::translateSelect(db_, text, overrides_).columns;
  }

  bool describe(const Request& r) {
    const auto it = prepared_.find(r.text(datastream::sql::kCpStatementName).value_or(""));
    if (it == prepared_.end()) {
      throw HostError({"SQL0518", "Prepared statement not found.", "Describe names a statement that was not prepared."});
    }
    ReplyBuilder reply(r);
    // The describe reply holds the column format only when the client asked for it; otherwise it
    // goes out empty.
    if (r.bitmap & kWantDataFormat) reply.addFormat(kCpDataFormat, Describe(it->second));
    return send(r, reply);
  }

  std::vector<FormatField> Describe(const std::vector<FieldDef>& fields) const {
    std::vector<FormatField> out;
    for (const FieldDef& f : fields) out.push_back(DescribeField(f, format_));
    return out;
  }

  bool prepareInsert(const Request& r) {
    // Text in the request wins; without it, the statement stored for this RPB handle is used. When
    // neither exists, Need refuses the request.
    std::optional<std::string> text = r.text(datastream::sql::kCpStatementText);
    if (!text) {
      const auto it = rpbText_.find(r.handles[kHandleRpb]);
      if (it != rpbText_.end()) text = it->second;
    }
    // A refused or malformed INSERT leaves none prepared: an execute after it
    // must not write rows under an earlier statement or past the refusal.
    insert_.reset();
    sql::TranslatedInsert insert = sql::translateInsert(db_, Need(text, "an INSERT statement"), overrides_);
    // The authority check comes after translation but before insert_ is set, so a refused target
    // also leaves no INSERT prepared.
    checkMayChange(insert.target.library, insert.target.file);
    insert_ = std::move(insert);
    ReplyBuilder reply(r);
    if (r.bitmap & kWantMarkerFormat) reply.addFormat(kCpParameterMarkerFormat, Describe(insert_->fields));
    return send(r, reply);
  }

  void executeInsert(const Request& r) {
    if (!insert_) throw HostError({"SQL0518", "No INSERT prepared.", "Execute came before the INSERT was prepared."});
    const std::vector<uint8_t>* block = r.param(datastream::sql::kCpParameterData);
    if (!block || block->size() < kResultDataHeadSize) throw HostError(Missing("parameter data"));
    const uint8_t* b = block->data();
    // Header fields, all big-endian: row count at offset 4, column count at 8, indicator size at
    // 10 and row size at 12.
    const uint32_t rows = byteorder::read32be(b + 4);
    const uint16_t columns = byteorder::read16be(b + 8);
    const uint16_t indicatorSize = byteorder::read16be(b + 10);
    const uint16_t rowSize = byteorder::read16be(b + 12);
    const std::vector<FieldDef>& fields = insert_->fields;
    std::size_t expectedRow = 0;
    for (const FieldDef& f : fields) expectedRow += storage::hostLength(f, format_);
    // Computed in 64 bits so large counts cannot wrap. For example, 3 rows of 2 columns, 2-byte
    // indicators and a 10-byte row need the head plus 12 plus 30 bytes.
    const uint64_t need = kResultDataHeadSize + uint64_t{rows} * columns * indicatorSize + uint64_t{rows} * rowSize;
    // The block is checked as a whole before the inserter exists, so a mismatched block writes no
    // rows.
    if (columns != fields.size() || rowSize != expectedRow || need != block->size()) {
      throw HostError({"SQL0313", "Number of host variables not valid.",
                       "The parameter data does not match the prepared INSERT."});
    }
    std::vector<std::string> names;
    for (const FieldDef& f : fields) names.push_back(f.name);
    // inserter.commit is reached only after every row has been decoded and inserted. A decode that
    // throws leaves the loop before it.
    storage::RowInserter inserter = db_.inserter(insert_->target, names);
    const uint8_t* indicators = b + kResultDataHeadSize;
    const uint8_t* data = indicators + std::size_t{rows} * columns * indicatorSize;
    for (uint32_t i = 0; i < rows; ++i) {
      storage::Row row;
      std::size_t offset = 0;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::size_t length = storage::hostLength(fields[c], format_);
        const uint8_t* indicator = indicators + (std::size_t{i} * columns + c) * indicatorSize;
        // A row counts as null only when indicators are present, the field allows nulls and the
        // indicator's first byte is non-zero. Otherwise the value is decoded even if the indicator
        // is set.
        const bool isNull = indicatorSize > 0 && fields[c].nullable && indicator[0] != 0;
        row.push_back(isNull ? storage::Value::null()
                             : storage::decodeHostValue(fields[c], {data + offset, length}, format_));
        offset += length;
      }
      inserter.insert(row);
      data += rowSize;
    }
    inserter.commit();
  }

  bool streamFetch(const Request& r) {
    // A statement text opens a new cursor and drops the old one. A fetch without text continues
    // the current cursor.
    if (const std::optional<std::string> text = r.text(datastream::sql::kCpStatementText)) {
      closeCursor();
      // The whole statement text, literals included, is upper-cased before it runs.
      cursor_.emplace(sql::runSelect(db_, storage::upperAscii(*text), overrides_));
      columns_ = cursor_->columns();
      return sendBlocks(r, true);
    }
    return sendBlocks(r, false);
  }

  // One or two replies of rows; the last rows of the result carry the end
  // of data (704). Once they are on their way, the first block of the next
  // fetch is made ready, while the client reads these: the next fetch is
  // then answered at once instead of after the rows are read and encoded.
  bool sendBlocks(const Request& r, bool withFormat) {
    // Sends up to two replies, stopping after the one that carries the last rows.
    for (int i = 0; i < kRepliesPerFetch; ++i) {
      ReplyBuilder reply(r);
      if (withFormat && i == 0 && (r.bitmap & kWantDataFormat)) reply.addFormat(kCpDataFormat, Describe(columns_));
      RowBlock block = takeBlock();
      reply.addResultData(block.count, static_cast<uint16_t>(columns_.size()), block.rowSize, block.indicators,
                          block.rows);
      if (block.last) reply.setError(kErrorClassSql, kEndOfData);
      // A failed write ends the session, and no block is read ahead.
      if (!send(r, reply)) return false;
      if (block.last) return true;
    }
    // A failure while reading ahead belongs to the fetch that would have
    // read those rows: it is answered there.
    try {
      // Reads ahead only when both replies went out and rows may remain.
      nextBlock_ = readBlock();
    } catch (const HostError&) {
      // Only HostError is kept for the next fetch; any other failure leaves the session at once.
      nextBlockFailure_ = std::current_exception();
    }
    return true;
  }

  struct RowBlock {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> indicators;
    uint32_t count = 0;
    uint16_t rowSize = 0;
    bool last = false;  // the result has no rows after these
  };

  RowBlock takeBlock() {
    // A stored failure is thrown once and then cleared. The handle catch turns it into the error
    // reply of the fetch that asked for those rows.
    if (nextBlockFailure_) std::rethrow_exception(std::exchange(nextBlockFailure_, nullptr));
    if (!nextBlock_) return readBlock();
    RowBlock block = std::move(*nextBlock_);
    nextBlock_.reset();
    return block;
  }

  // The next block of rows in host form, as many as fit a reply.
  RowBlock readBlock() {
    RowBlock block;
    std::size_t rowSize = 0;
    for (const FieldDef& f : columns_) rowSize += storage::hostLength(f, format_);
    block.rowSize = static_cast<uint16_t>(rowSize);
    // Server type 0 is the APPC session; every other type gets the socket block size.
    const std::size_t limit = io_.serverType() == 0 ? kAppcBlockBytes : kSocketBlockBytes;
    const std::size_t bytesPerRow = rowSize + kIndicatorSize * columns_.size();  // the row and its indicators
    // At least one row goes in each block, even one wider than the limit. For a 106-byte row with
    // its indicators, a socket block holds 65536 / 106 = 618 rows.
    const std::size_t perBlock = std::max<std::size_t>(1, limit / std::max<std::size_t>(bytesPerRow, 1));
    block.rows.reserve(perBlock * rowSize);
    block.indicators.reserve(perBlock * kIndicatorSize * columns_.size());
    storage::Row row;
    while (block.count < perBlock && nextRow(row)) {
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        const bool isNull = row[c].isNull();
        // Two indicator bytes per column, both 0xFF for null and 0 otherwise.
        block.indicators.push_back(isNull ? 0xFF : 0);
        block.indicators.push_back(isNull ? 0xFF : 0);
        storage::encodeHostValue(columns_[c], row[c], format_, block.rows);
      }
      ++block.count;
    }
    // hasMoreRows looks one row ahead into pending_. That way the block holding the final rows is
    // marked last, instead of sending an empty block after it.
    block.last = !hasMoreRows();
    return block;
  }

  // Clears the lookahead row, the read-ahead block and any stored failure along with the cursor,
  // so a new statement never receives rows or errors from the previous one.
  void closeCursor() {
    cursor_.reset();
    pending_.reset();
    nextBlock_.reset();
    nextBlockFailure_ = nullptr;
  }

  // A row held back by hasMoreRows is returned before the cursor is asked again. With no cursor
  // there are no rows.
  bool nextRow(storage::Row& row) {
    if (pending_) {
      row = std::move(*pending_);
      pending_.reset();
      return true;
    }
    return cursor_ && cursor_->next(row);
  }
  bool hasMoreRows() {
    if (pending_) return true;
    storage::Row row;
    if (!nextRow(row)) return false;
    pending_ = std::move(row);
    return true;
  }

  // ---- Native database -----------------------------------------------------
  bool handleNdb(const Request& r) {
    if (r.requestId == datastream::ndb::kDeleteOverride) {
      // Needs no library: the override is removed under an empty library name.
      overrides_.remove("", Need(r.text(datastream::ndb::kCpFile), "a file"));
      return replyOk(r);
    }
    const std::string library = Need(r.text(datastream::ndb::kCpLibrary), "a library");
    // Every request but the override changes the database.
    if (r.requestId != datastream::ndb::kOverrideFile) joinUnitOfWork();
    switch (r.requestId) {
      case datastream::ndb::kCreateSourceFile: createSourceFile(r, library); break;
      case datastream::ndb::kCreateDataFile: createDataFile(r, library); break;
      case datastream::ndb::kAddMember: {
        const storage::MemberRef member = memberOf(r, library);
        checkMayChange(library, member.file);
        db_.addMember(member, r.text(datastream::ndb::kCpMemberText).value_or(""));
        break;
      }
      case datastream::ndb::kClearMember:
      case datastream::ndb::kDeleteMember: {
        // The member is resolved before the authority check, so the check uses the file of the
        // resolved member.
        const storage::MemberRef member = db_.resolveMember(memberOf(r, library));
        checkMayChange(library, member.file);
        r.requestId == datastream::ndb::kClearMember ? db_.clearMember(member) : db_.removeMember(member);
        break;
      }
      case datastream::ndb::kOverrideFile: {
        const std::string file = Need(r.text(datastream::ndb::kCpFile), "a file");
        // Parts the request leaves out default to the request's library and file; the member
        // defaults to empty.
        storage::MemberRef target{storage::upperAscii(r.text(datastream::ndb::kCpOverrideLibrary).value_or(library)),
                                  storage::upperAscii(r.text(datastream::ndb::kCpOverrideFile).value_or(file)),
                                  storage::upperAscii(r.text(datastream::ndb::kCpOverrideMember).value_or(""))};
        overrides_.set(library, file, target);
        break;
      }
      default: throw HostError({"CPF9898", "Request not supported.", "The native database request is unknown."});
    }
    return replyOk(r);
  }

  storage::MemberRef memberOf(const Request& r, const std::string& library) {
    const std::string file = Need(r.text(datastream::ndb::kCpFile), "a file");
    // The member defaults to the file's name, so "LIB/FILE" means member FILE.
    return {library, file, storage::upperAscii(r.text(datastream::ndb::kCpMember).value_or(file))};
  }

  void createSourceFile(const Request& r, const std::string& library) {
    const std::string file = Need(r.text(datastream::ndb::kCpFile), "a file");
    // A source file without a record length gets 92.
    db_.createSourceFile(library, file, r.u16(datastream::ndb::kCpRecordLength).value_or(92),
                         r.text(datastream::ndb::kCpFileText).value_or(""),
                         r.ebcdicText(datastream::ndb::kCpPublicAuthority).value_or(""),
                         storage::upperAscii(r.text(datastream::ndb::kCpMember).value_or(file)),
                         r.text(datastream::ndb::kCpMemberText).value_or(""));
    // Entries are keyed "LIB/FILE", the same key checkMayChange looks up.
    created_.insert(library + "/" + file);
  }

  void createDataFile(const Request& r, const std::string& library) {
    storage::FileSpec spec;
    spec.library = library;
    spec.name = Need(r.text(datastream::ndb::kCpFile), "a file");
    const std::string refFile = Need(r.text(datastream::ndb::kCpReferenceFile), "a reference file");
    const std::string refLibrary = storage::upperAscii(r.text(datastream::ndb::kCpReferenceLibrary).value_or(library));
    if (!db_.file(refLibrary, refFile)) {
      throw HostError({"CPF9812", "File " + refFile + " in library " + refLibrary + " not found.",
                       "The reference file for the new file's layout does not exist."});
    }
    // The new file takes all of its fields from the reference file.
    spec.fields = db_.fields(refLibrary, refFile);
    spec.text = r.text(datastream::ndb::kCpFileText).value_or("");
    spec.publicAuthority = r.ebcdicText(datastream::ndb::kCpPublicAuthority).value_or("");
    spec.member = storage::upperAscii(r.text(datastream::ndb::kCpMember).value_or(spec.name));
    spec.memberText = r.text(datastream::ndb::kCpMemberText).value_or("");
    db_.createFile(spec);
    created_.insert(library + "/" + spec.name);
  }

  // Files whose public authority is read-only or none refuse changes,
  // except from the session that created them (their owner).
  void checkMayChange(const std::string& library, const std::string& file) {
    const std::optional<storage::FileInfo> info = db_.file(library, file);
    // A file that does not exist, or one this session created, passes. Any later failure comes
    // from the operation itself.
    if (!info || created_.count(library + "/" + file)) return;
    if (info->publicAuthority == "*USE" || info->publicAuthority == "*EXCLUDE") {
      throw HostError(NotAuthorized(library, file));
    }
  }

  // ---- Object information ---------------------------------------------------
  bool handleRoi(const Request& r) {
    // RPB create and delete keep no state on this server and are only acknowledged.
    if (r.requestId == datastream::roi::kCreateRpb || r.requestId == datastream::roi::kDeleteRpb) return replyOk(r);
    const std::string library = storage::upperAscii(r.text(datastream::roi::kCpLibrary).value_or(""));
    const std::string file = storage::upperAscii(r.text(datastream::roi::kCpFile).value_or(""));
    CatalogListing listing;
    switch (r.requestId) {
      case datastream::roi::kRetrieveLibraryList: listing = ListLibraries(db_); break;
      case datastream::roi::kRetrieveFileInformation: {
        using datastream::roi::kFileSelectionAll;
        using datastream::roi::kFileSelectionPhysical;
        const uint16_t asked = r.u16(datastream::roi::kCpFileSelection).value_or(kFileSelectionAll);
        const auto selection =
            asked == kFileSelectionPhysical ? storage::FileSelection::PhysicalOnly : storage::FileSelection::All;
        listing = ListFiles(db_, library, file, selection);
        break;
      }
      case datastream::roi::kRetrieveMemberInformation: listing = ListMembers(db_, library, file); break;
      case datastream::roi::kRetrieveRecordFormatInformation: listing = ListRecordFormats(db_, library, file); break;
      case datastream::roi::kRetrieveFieldInformation: listing = ListFields(db_, library, file); break;
      default: throw HostError({"CPF9898", "Request not supported.", "The object information request is unknown."});
    }
    ReplyBuilder reply(r);
    if (r.bitmap & kWantDataFormat) reply.addFormat(kCpDataFormat, listing.fields);
    if (r.bitmap & kWantResultData) {
      std::vector<uint8_t> rows;
      uint16_t rowSize = 0;
      const storage::DateTimeFormat iso;
      // The row size is the sum of the format field lengths, which come from the same definitions
      // used to encode the rows.
      for (const FormatField& f : listing.fields) rowSize = static_cast<uint16_t>(rowSize + f.length);
      for (const storage::Row& row : listing.rows) {
        // Listings are always encoded with the default DateTimeFormat, not the session's format_.
        for (std::size_t c = 0; c < row.size(); ++c) storage::encodeHostValue(listing.defs[c], row[c], iso, rows);
      }
      // Listings hold no nulls, so every indicator is zero.
      const std::vector<uint8_t> indicators(listing.rows.size() * listing.fields.size() * kIndicatorSize, 0);
      reply.addResultData(static_cast<uint32_t>(listing.rows.size()), static_cast<uint16_t>(listing.fields.size()),
                          rowSize, indicators, rows);
    }
    return send(r, reply);
  }

  // Commitment control: from its first commit or rollback on, a session's
  // changes (catalog changes, clearing members, inserted rows) are held in
  // one unit of work until the next commit or rollback; a session that ends
  // meanwhile has them rolled back (its connection closes with the unit
  // open). Without it each change is committed on its own.
  void endUnitOfWork(bool commit) {
    // Once on, commitment control stays on for the rest of the session; nothing here turns it off.
    underCommitmentControl_ = true;
    db_.endUnitOfWork(commit);
  }
  void joinUnitOfWork() {
    if (underCommitmentControl_) db_.beginUnitOfWork();
  }

  net::DatabaseSession& io_;
  storage::Database& db_;
  // Set by the first commit or rollback; after that, each change calls beginUnitOfWork first.
  bool underCommitmentControl_ = false;
  storage::Overrides overrides_;
  storage::DateTimeFormat format_;
  // Columns of each prepared SELECT by statement name, used only to answer describe requests.
  std::map<std::string, std::vector<FieldDef>> prepared_;
  // Statement text per RPB handle, from kCreateRpb until kDeleteRpb.
  std::map<uint16_t, std::string> rpbText_;
  // Empty whenever no INSERT is prepared, so kExecute is refused rather than writing under a stale
  // statement.
  std::optional<sql::TranslatedInsert> insert_;
  std::optional<storage::RowCursor> cursor_;
  // One row read ahead by hasMoreRows, handed out first by nextRow.
  std::optional<storage::Row> pending_;
  std::optional<RowBlock> nextBlock_;  // made ready for the next fetch
  std::exception_ptr nextBlockFailure_;
  std::vector<FieldDef> columns_;
  // Files created by this session as "LIB/FILE", exempt from the authority check for as long as
  // the session lasts.
  std::set<std::string> created_;
};

}  // namespace

void Serve(net::DatabaseSession& session, storage::Database& db) { Session(session, db).run(); }

net::DatabaseHandler MakeDatabaseServer(std::filesystem::path dataDir) {
  // Each session opens its own Database from dataDir. Any std::exception, including from the open,
  // ends the session with a log line.
  return [dataDir](net::DatabaseSession& session) {
    try {
      std::unique_ptr<storage::Database> db = storage::Database::open(dataDir);
      Serve(session, *db);
    } catch (const std::exception& e) {
      net::HostLog(std::string("database server: session ended: ") + e.what());
    }
  };
}

}  // namespace hostemu::dbserver
