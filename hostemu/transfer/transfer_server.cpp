/*
 * Runs one transfer conversation. TransferSession loops on receive, answers the start-up exchange,
 * then reads each request text and dispatches SELECT, EXTRACT, REPLACE or OPTIONS. SELECT and
 * EXTRACT results share one streaming path: field descriptions, then compressed records through a
 * MessageWriter. REPLACE spans several receives: replace_ holds target and fields from the reply
 * until the client turns the conversation around or ends the request, and collects decoded rows
 * from each data message before they are stored. format_, set by OPTIONS, shapes every later
 * description, encoding and decoding.
 */
#include "transfer/transfer_server.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "net/host_log.h"
#include "platform/byte_order.h"
#include "sql/translate.h"
#include "storage/ebcdic.h"
#include "storage/host_codec.h"
#include "transfer/catalog_rows.h"
#include "transfer/request_text.h"
#include "transfer/transfer_messages.h"

namespace hostemu::transfer {
namespace {

using net::AppcResult;
using net::WhatReceived;
using storage::FieldDef;
using storage::HostError;
using storage::HostMessage;
using storage::Row;
using storage::Value;

constexpr std::size_t kHeader = kHeaderSize;
constexpr uint8_t kIndicatorValue = kIndicatorNotNull;

// Keywords compare in upper case; quoted texts keep their letters.
std::string UpperOutsideQuotes(std::string text) {
  // An apostrophe flips the quoted state, so a doubled one flips twice and the quoted letters stay
  // as typed: FILETEXT('It''s ok') keeps its lower case.
  bool quoted = false;
  for (char& c : text) {
    if (c == '\'') quoted = !quoted;
    if (!quoted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string DisplayText(const HostMessage& message) { return message.id + ": " + message.text; }

// A result to stream: its columns, and rows one at a time.
struct ResultSource {
  // next fills the row and returns false after the last one. With indicators, each record carries
  // one null-indicator byte per column after its data.
  uint8_t status = kStatusRetrieveOk;
  std::vector<FieldDef> columns;
  std::function<bool(Row&)> next;
  bool indicators = false;
};

// A REPLACE between its reply and the client's end of the request.
struct PendingReplace {
  // Lives in replace_ from the reply until the client turns around or ends the request. While it
  // exists, every data message is read as records.
  storage::MemberRef member;
  std::vector<FieldDef> fields;
  std::vector<std::string> fieldNames;
  // Bytes per received record, indicator bytes included.
  std::size_t recordLength = 0;
  bool indicators = false;
  std::vector<Row> rows;
  // Once set, later record messages are ignored and nothing is stored.
  bool failed = false;
  bool awaitingTurn = false;  // a warning went out; the reply follows the client's turn-around
};

class TransferSession {
 public:
  TransferSession(net::AppcConversation& conversation, storage::Database& db, const TransferServerSettings& settings)
      : conversation_(conversation), db_(db), settings_(settings) {}

  // Ended returns, a partner error means the client ended the current request, and any other
  // failure deallocates. A turn-around with a pending REPLACE either sends the delayed reply or
  // stores the rows. Other receipts that are not complete data are ignored.
  void run() {
    for (;;) {
      net::AppcReceipt receipt = conversation_.receive();
      if (receipt.result == AppcResult::Ended) return;
      if (receipt.result == AppcResult::PartnerError) {
        endOfRequest();
        continue;
      }
      if (receipt.result != AppcResult::Ok) {
        net::HostLog("transfer server: conversation out of step; ending it");
        conversation_.deallocate(true);
        return;
      }
      if (receipt.what == WhatReceived::Send) {
        if (replace_ && replace_->awaitingTurn) {
          sendReplaceReply();
        } else if (replace_) {
          storeOnTurnAround();
        }
        continue;
      }
      if (receipt.what == WhatReceived::DataComplete && !handleMessage(receipt.data)) return;
    }
  }

 private:
  // False when the conversation can no longer go on.
  bool handleMessage(const std::vector<uint8_t>& message) {
    if (message.size() < kHeader || message[2] != kHeaderByte2 || message[3] != kHeaderByte3) {
      net::HostLog("transfer server: malformed message; ending the conversation");
      conversation_.deallocate(true);
      return false;
    }
    const std::span<const uint8_t> content(message.data() + kHeader, message.size() - kHeader);
    if (replace_) {
      takeRecords(content);
      return true;
    }
    // The first message of the conversation must be the start-up request.
    if (!startedUp_) {
      startUp(content);
      return true;
    }
    // Read in the CCSID the client's router wrote it in, as a host job reads
    // its client's texts; one the host has no table for reads as 37.
    const int ccsid = conversation_.clientCcsid();
    runRequest(storage::ebcdicToUtf8(content.data(), content.size(),
                                     storage::isHostCcsid(ccsid) ? ccsid : storage::kHostCcsid));
    return true;
  }

  void startUp(std::span<const uint8_t> content) {
    if (content.size() < 2 || content[0] != kStartUpTag || content[1] != kStartUpRequest) {
      net::HostLog("transfer server: no start-up message; ending the conversation");
      conversation_.deallocate(true);
      return;
    }
    startedUp_ = true;
    // The reply's second byte is its size, and the server level goes in little-endian at
    // kServerLevelOffset. The turn is handed back only if the send worked.
    uint8_t reply[kStartUpReplySize] = {0x00, kStartUpReplySize, kHeaderByte2, kHeaderByte3, kStartUpTag,
                                        kStartUpReply, 0x00, 0x00, 0x00, 0x10};
    byteorder::write16le(reply + kServerLevelOffset, settings_.serverLevel);
    if (conversation_.sendData(reply) == AppcResult::Ok) conversation_.prepareToReceive();
  }

  void runRequest(const std::string& text) {
    try {
      // SELECT text goes to sql::runSelect as received; the other verbs are upper-cased outside
      // quotes before parsing.
      switch (VerbOf(text)) {
        case RequestVerb::Select:
          return select(text);
        case RequestVerb::Extract:
          return extract(UpperOutsideQuotes(text));
        case RequestVerb::Replace:
          return replace(UpperOutsideQuotes(text));
        case RequestVerb::Options:
          return options(UpperOutsideQuotes(text));
        case RequestVerb::Other:
          return sendError(kCodeNotSupported, "Request not supported: " + text.substr(0, 40));
      }
    } catch (const HostError& error) {
      // Dropping any pending REPLACE keeps later messages of a failed request from being read as
      // its records.
      replace_.reset();
      net::HostLog("transfer server: refused a request of " + conversation_.user() + ": " + error.message().id +
                   " " + error.message().text + " (" + text.substr(0, 80) + ")");
      sendError(CodeForMessage(error.message()), DisplayText(error.message()));
    }
  }

  // ---- results ---------------------------------------------------------------

  void select(const std::string& text) {
    // The cursor is held by shared_ptr, as the listing is in extract, so the copyable
    // std::function in ResultSource keeps it alive while rows stream.
    auto cursor = std::make_shared<storage::RowCursor>(sql::runSelect(db_, text, overrides_));
    ResultSource source;
    source.status = kStatusRetrieveOk;
    source.columns = cursor->columns();
    source.next = [cursor](Row& row) { return cursor->next(row); };
    // Null indicators travel only from kIndicatorServerLevel up.
    source.indicators = settings_.serverLevel >= kIndicatorServerLevel;
    sendResult(source);
  }

  void extract(const std::string& text) {
    auto listing = std::make_shared<CatalogListing>(ListCatalog(db_, ParseExtractText(text)));
    ResultSource source;
    source.status = kStatusExtractOk;
    source.columns = listing->columns;
    // mutable lets the captured index advance from call to call.
    source.next = [listing, i = std::size_t{0}](Row& row) mutable {
      if (i >= listing->rows.size()) return false;
      row = listing->rows[i++];
      return true;
    };
    sendResult(source);
  }

  // Counts host data bytes only, under the current date and time format; indicator bytes are not
  // included.
  std::size_t RecordLength(const std::vector<FieldDef>& fields) const {
    std::size_t length = 0;
    for (const FieldDef& field : fields) length += static_cast<std::size_t>(storage::hostLength(field, format_));
    return length;
  }

  void CheckLimits(const std::vector<FieldDef>& fields) const {
    if (fields.size() > kMaxFields || RecordLength(fields) > kMaxRecordBytes) {
      // Thrown before anything is sent, so the client gets a plain error reply. CPF5029 maps to
      // the general code.
      throw HostError(HostMessage{"CPF5029", "The record has more fields or bytes than a transfer can carry.", ""});
    }
  }

  void sendResult(const ResultSource& source) {
    CheckLimits(source.columns);
    bool stopped = false;
    bool lostTurn = false;
    // The sink tells two stops apart: a failed send means the client already holds the turn
    // (lostTurn), and a request-to-send means it wants the turn (stopped).
    MessageWriter writer(settings_.maxMessageBytes, [&](std::span<const uint8_t> message) {
      const AppcResult result = conversation_.sendData(message);
      if (result != AppcResult::Ok) {
        lostTurn = true;
        return false;
      }
      if (conversation_.requestToSendReceived()) {
        stopped = true;
        return false;
      }
      return true;
    });
    // The first content is the status, a zero byte, and the column count, which fits a byte
    // because CheckLimits allows at most kMaxFields. One description per column follows.
    std::vector<uint8_t> content = {source.status, 0x00, static_cast<uint8_t>(source.columns.size())};
    for (const FieldDef& field : source.columns) AppendDescription(field, format_, content);
    if (!writer.append(content)) return afterStop(stopped, lostTurn);

    Row row;
    const Value missing;  // a row shorter than its columns: nulls (no copy of the values that are there)
    std::vector<uint8_t> record;
    std::vector<uint8_t> indicators;
    std::vector<uint8_t> compressed;
    try {
      while (source.next(row)) {
        record.clear();
        indicators.clear();
        for (std::size_t i = 0; i < source.columns.size(); ++i) {
          const Value& value = i < row.size() ? row[i] : missing;
          storage::encodeHostValue(source.columns[i], value, format_, record);
          indicators.push_back(value.isNull() ? kIndicatorNull : kIndicatorValue);
        }
        // Indicators are gathered alongside the data and placed after all of it, the layout
        // decodeRecord also reads.
        if (source.indicators) record.insert(record.end(), indicators.begin(), indicators.end());
        compressed.clear();
        // Each record is compressed on its own before it joins the message stream.
        AppendCompressed(record, compressed);
        if (!writer.append(compressed)) return afterStop(stopped, lostTurn);
      }
    } catch (const HostError& error) {
      // Records have gone out already: the message interrupts them.
      conversation_.sendError();
      // The part-filled message in the writer is never sent.
      return sendError(CodeForMessage(error.message()), DisplayText(error.message()));
    }
    if (!writer.finish()) return afterStop(stopped, lostTurn);
    // After the last message the turn goes back to the client for its next request.
    conversation_.prepareToReceive();
  }

  // The client asked for the turn (give it), or it ended the request
  // (it holds the turn already).
  void afterStop(bool stopped, bool lostTurn) {
    if (stopped && !lostTurn) conversation_.prepareToReceive();
  }

  void sendError(uint16_t code, const std::string& text) {
    // The host message is one complete message; the turn goes back only if it was sent.
    if (conversation_.sendData(HostMessageBytes(code, text)) == AppcResult::Ok) conversation_.prepareToReceive();
  }

  // ---- OPTIONS -----------------------------------------------------------------

  void options(const std::string& text) {
    // Below that level the request is answered with kCodeNotSupported, and format_ is left as it
    // was.
    if (settings_.serverLevel < kIndicatorServerLevel) {
      return sendError(kCodeNotSupported, "OPTIONS requests need a server of level 0x1414 or later.");
    }
    // format_ changes only when the whole text parses.
    format_ = ParseOptionsText(text, format_);
    // Bytes after the status are zero, and the length goes in the second byte alone.
    const uint8_t reply[kHeader + kOptionsReplyHeadSize] = {0x00, kHeader + kOptionsReplyHeadSize, kHeaderByte2,
                                                            kHeaderByte3, kStatusOptionsOk};
    if (conversation_.sendData(reply) == AppcResult::Ok) conversation_.prepareToReceive();
  }

  // ---- REPLACE -------------------------------------------------------------------

  void replace(const std::string& text) {
    // The steps run in order: parse, check the library, create the file or check its authority and
    // member, set up the pending REPLACE, then reply or warn.
    const ReplaceText request = ParseReplaceText(text);
    const ObjectName& target = request.target;
    const std::string memberName = target.member.empty() ? target.file : target.member;
    if (!db_.library(target.library)) {
      throw HostError(HostMessage{"CPF9810", "Library " + target.library + " not found.", ""});
    }
    std::string warning;
    const auto file = db_.file(target.library, target.file);
    if (!file) {
      createFile(request, memberName);
    } else {
      // An existing file whose public authority is *USE or *EXCLUDE refuses the write with
      // CPF2189, which maps to not authorized.
      if (file->publicAuthority == "*USE" || file->publicAuthority == "*EXCLUDE") {
        throw HostError(HostMessage{"CPF2189", "Not authorized to change file " + target.library + "/" +
                                                   target.file + ".", ""});
      }
      // Warnings join into one text: CRTFILE(YES) on an existing file first, then the member
      // warning with its leading blank.
      if (request.createFile) warning = "File " + target.library + "/" + target.file + " exists and is used as it is.";
      warning += prepareMember(request, memberName);
    }
    startReplace(request, memberName);
    if (warning.empty()) return sendReplaceReply();
    // With a warning the reply waits: the warning goes out with kCodeExistingObjectUsed, and run()
    // sends the reply at the client's next turn-around.
    replace_->awaitingTurn = true;
    if (conversation_.sendData(HostMessageBytes(kCodeExistingObjectUsed, warning)) == AppcResult::Ok) {
      conversation_.prepareToReceive();
    }
  }

  void createFile(const ReplaceText& request, const std::string& memberName) {
    const ObjectName& target = request.target;
    // Without CRTFILE(YES) a missing file is an error. A source file needs only a record length,
    // while a data file copies the field list of REFFILE, and an empty list counts as a missing
    // reference file. memberName and memberText go along to the create call.
    if (!request.createFile) {
      throw HostError(
          HostMessage{"CPF9812", "File " + target.file + " in library " + target.library + " not found.", ""});
    }
    if (request.sourceFile) {
      db_.createSourceFile(target.library, target.file, request.recordLength, request.fileText,
                           request.publicAuthority, memberName, request.memberText);
      return;
    }
    if (!request.referenceFile) {
      throw HostError(HostMessage{"CPD3104", "A data file to create needs a reference file (REFFILE).", ""});
    }
    storage::FileSpec spec;
    spec.library = target.library;
    spec.name = target.file;
    spec.fields = db_.fields(request.referenceFile->library, request.referenceFile->file);
    if (spec.fields.empty()) {
      throw HostError(HostMessage{"CPF9812", "Reference file " + request.referenceFile->file + " not found.", ""});
    }
    spec.text = request.fileText;
    spec.publicAuthority = request.publicAuthority;
    spec.member = memberName;
    spec.memberText = request.memberText;
    db_.createFile(spec);
  }

  // Adds a member the request asks for; a warning text when it existed.
  std::string prepareMember(const ReplaceText& request, const std::string& memberName) {
    const storage::MemberRef member{request.target.library, request.target.file, memberName};
    const auto members = db_.members(member.library, member.file);
    const bool exists = std::any_of(members.begin(), members.end(), [&](const auto& m) { return m.name == memberName; });
    if (!exists) {
      if (!request.createMember) {
        throw HostError(HostMessage{"CPF9815", "Member " + memberName + " not found in file " + member.file + ".", ""});
      }
      db_.addMember(member, request.memberText);
      return {};
    }
    // With CRTMBR(NO) an existing member is used without a warning.
    return request.createMember ? " Member " + memberName + " exists; its records are replaced." : std::string();
  }

  void startReplace(const ReplaceText& request, const std::string& memberName) {
    PendingReplace pending;
    pending.member = {request.target.library, request.target.file, memberName};
    const std::vector<FieldDef> all = db_.fields(request.target.library, request.target.file);
    if (request.fields.empty()) {
      pending.fields = all;
    } else {
      // Named fields are looked up by exact, upper-cased name and kept in the request's order. An
      // unknown name throws SQL0206, which maps to the column code.
      for (const std::string& name : request.fields) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const FieldDef& f) { return f.name == name; });
        if (found == all.end()) {
          throw HostError(HostMessage{"SQL0206", "Column " + name + " not in file " + request.target.file + ".", ""});
        }
        pending.fields.push_back(*found);
      }
    }
    CheckLimits(pending.fields);
    for (const FieldDef& field : pending.fields) pending.fieldNames.push_back(field.name);
    pending.indicators = settings_.serverLevel >= kIndicatorServerLevel;
    // For example, host lengths 10 and 4 with indicators give records of 16 bytes.
    pending.recordLength = RecordLength(pending.fields) + (pending.indicators ? pending.fields.size() : 0);
    // replace_ is set last, so a throw above leaves no pending REPLACE.
    replace_ = std::move(pending);
  }

  void sendReplaceReply() {
    replace_->awaitingTurn = false;
    // Has the same shape as a result's first message: status, zero, field count, descriptions. It
    // is built as a single message without a MessageWriter.
    std::vector<uint8_t> message = {0, 0, kHeaderByte2, kHeaderByte3, kStatusReplaceOk, 0x00,
                                    static_cast<uint8_t>(replace_->fields.size())};
    for (const FieldDef& field : replace_->fields) AppendDescription(field, format_, message);
    byteorder::write16be(message.data(), static_cast<uint16_t>(message.size()));
    if (conversation_.sendData(message) == AppcResult::Ok) conversation_.prepareToReceive();
  }

  // A data message: records of the announced length, back to back.
  void takeRecords(std::span<const uint8_t> content) {
    PendingReplace& pending = *replace_;
    if (pending.failed) return;
    try {
      // A message must hold whole records. One bad record fails the whole REPLACE and clears the
      // rows taken so far.
      if (pending.recordLength == 0 || content.size() % pending.recordLength != 0) {
        throw HostError(HostMessage{"CPF5035", "A record does not have the length of its fields.", ""});
      }
      for (std::size_t at = 0; at < content.size(); at += pending.recordLength) {
        pending.rows.push_back(decodeRecord(content.subspan(at, pending.recordLength)));
      }
    } catch (const HostError& error) {
      // The client still sends: take the turn to tell it, and ignore its
      // records until it ends the request.
      pending.failed = true;
      pending.rows.clear();
      // sendError on the conversation interrupts the client's sending before the host message goes
      // out.
      conversation_.sendError();
      sendError(kCodeDataError, DisplayText(error.message()));
    }
  }

  Row decodeRecord(std::span<const uint8_t> record) const {
    const PendingReplace& pending = *replace_;
    Row row;
    std::size_t at = 0;
    const std::size_t dataLength = RecordLength(pending.fields);
    for (std::size_t i = 0; i < pending.fields.size(); ++i) {
      const FieldDef& field = pending.fields[i];
      const auto length = static_cast<std::size_t>(storage::hostLength(field, format_));
      // Data bytes come first and the indicators follow from dataLength on: with lengths 10 and 4,
      // the second field's indicator is at offset 15. takeRecords has already checked the length.
      const bool isNull = pending.indicators && record[dataLength + i] == kIndicatorNull;
      if (isNull && !field.nullable) {
        throw HostError(HostMessage{"SQL0407", "Null value for field " + field.name + ", which takes no nulls.", ""});
      }
      row.push_back(isNull ? Value::null() : storage::decodeHostValue(field, record.subspan(at, length), format_));
      at += length;
    }
    return row;
  }

  // The client turned the conversation around after its last records: it
  // waits to learn whether they were stored. Success hands the turn back
  // (the next receive does); a failure interrupts with its message.
  void storeOnTurnAround() {
    // The pending state is moved out and cleared before storing, so a throw from storeRows leaves
    // no REPLACE behind. A REPLACE that already failed stores nothing.
    PendingReplace pending = std::move(*replace_);
    replace_.reset();
    if (pending.failed) return;
    try {
      storeRows(pending);
    } catch (const HostError& error) {
      conversation_.sendError();
      sendError(CodeForMessage(error.message()), DisplayText(error.message()));
    }
  }

  // The client ended the request (send-error) without waiting for the
  // outcome: a REPLACE stores its rows now; a failure can only be logged.
  void endOfRequest() {
    if (!replace_) return;
    PendingReplace pending = std::move(*replace_);
    replace_.reset();
    // awaitingTurn means the reply with the field descriptions never went out, so the REPLACE is
    // dropped without storing.
    if (pending.failed || pending.awaitingTurn) return;
    try {
      storeRows(pending);
    } catch (const HostError& error) {
      net::HostLog("transfer server: REPLACE into " + pending.member.library + "/" + pending.member.file + "(" +
                   pending.member.member + ") failed: " + DisplayText(error.message()));
    }
  }

  // The member's old rows give way to the new ones in one transaction, so
  // that a row that fails to store leaves the old rows in place.
  void storeRows(const PendingReplace& pending) {
    storage::RowInserter inserter = db_.inserter(pending.member, pending.fieldNames);
    // With no rows the member is still cleared, so a REPLACE without records empties it.
    db_.clearMember(pending.member);
    for (const Row& row : pending.rows) inserter.insert(row);
    inserter.commit();
  }

  net::AppcConversation& conversation_;
  storage::Database& db_;
  TransferServerSettings settings_;
  // Starts default-constructed and changes only through OPTIONS.
  storage::DateTimeFormat format_;
  storage::Overrides overrides_;
  std::optional<PendingReplace> replace_;
  // Until the start-up exchange sets this, a message that is not the start-up request ends the
  // conversation.
  bool startedUp_ = false;
};

}  // namespace

void RunTransferServer(net::AppcConversation& conversation, storage::Database& db,
                       const TransferServerSettings& settings) {
  // Returns when the client ends the conversation or the session deallocates it.
  TransferSession(conversation, db, settings).run();
}

net::AppcHandler TransferServerHandler(std::filesystem::path dataDir, TransferServerSettings settings) {
  // Each conversation opens its own Database from dataDir. A std::exception escaping the session
  // is logged and ends only this conversation.
  return [dataDir, settings](net::AppcConversation& conversation) {
    try {
      std::unique_ptr<storage::Database> db = storage::Database::open(dataDir);
      RunTransferServer(conversation, *db, settings);
    } catch (const std::exception& error) {
      // Never take the host down: this conversation ends, others go on.
      net::HostLog(std::string("transfer server: ") + error.what());
      conversation.deallocate(true);
    }
  };
}

}  // namespace hostemu::transfer
