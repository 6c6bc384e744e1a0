/*
 * Drives one conversation with the host database server. Process dispatches each transfer
 * function; StartRequest closes any open REPLACE, clears the last request's state and routes
 * SELECT, EXTRACT, REPLACE or OPTIONS to their starters, whose results later field and record
 * calls read. Every host call goes through Expect or Receive, which gather a reply whole in
 * m_reply, skip replies whose correlation is neither the request's nor the fetch's, and let
 * TakeReply turn a host error into a message result. ProcessData copies a reply's rows and
 * indicators into the current block, and NextRecord hands those rows out one at a time, fetching
 * another block only when this one is used up.
 */
#include "streams/dbs_stream.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "api/stream_factory.h"
#include "platform/byte_order.h"
#include "streams/dbs_fields.h"

namespace engine {

namespace {

// The SELECT's first fetch asks for the data format as well as rows; FetchNextBlock continues with
// kContinueFetch, which asks for result data only.
constexpr uint32_t kStartFetch = dbs::kReplyFormatData;
constexpr uint32_t kContinueFetch = dbs::kReplyResultData;

// Goes through unsigned char because std::toupper of a negative char value is undefined; bytes
// above 127 follow the current C locale.
void UpperCaseInPlace(char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
}

// Drops trailing blanks and NUL bytes, so "ABC  \0" becomes "ABC" and an all-blank text becomes
// empty.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

// This form builds its own CDBServer; the three-argument form takes one in, and either way the
// stream owns the server.
CDBSStream::CDBSStream(platform::HWND owner, bool socketLink)
    : CDBSStream(owner, socketLink, std::make_unique<CDBServer>()) {}

CDBSStream::CDBSStream(platform::HWND owner, bool socketLink, std::unique_ptr<CDBServer> server)
    : CTransferStream(owner), m_socketLink(socketLink), m_server(std::move(server)) {}

CDBSStream::~CDBSStream() = default;

// Records go out one by one, so nothing is buffered; a REPLACE's unit of
// work is committed here, so that the member holds all the new rows only
// once the request ends (or, should the commit fail, keeps its old ones).
uint32_t CDBSStream::CloseRequest() {
  // With no REPLACE open there is nothing to commit, so SELECT, EXTRACT and OPTIONS end at once.
  if (!m_replaceOpen) return TF_RC_OK;
  // Both flags drop before the commit, so even a failed commit leaves no open unit of work and no
  // prepared INSERT for later records.
  m_replaceOpen = false;
  m_insertPrepared = false;
  // On failure Expect has already set m_returnCode, to a communication error or a host message.
  if (!Expect(m_server->m_SQL_Commit(&m_requestCorrelation), dbs::kServerTypeSql)) return m_returnCode;
  return TF_RC_OK;
}

// Only reserves capacity, because ReadWholeReply resizes the buffer to each reply; it therefore
// always reports 1.
int CDBSStream::AllocateBuffers() {
  m_reply.reserve(dbs::kBufferSize);
  return 1;
}

int CDBSStream::Deallocate() {
  // Copied because m_Disconnect takes a pointer; the result is 1 only when the server reports
  // success.
  uint32_t connection = m_conversationId;
  return m_server->m_Disconnect(&connection) == CDBServer::kOk ? 1 : 0;
}

void CDBSStream::Process() {
  // Each call starts with a clean result, so a failing function never hands back the address or
  // length of an earlier call.
  m_returnCode = TF_RC_OK;
  SetReturnAddress(nullptr);
  SetReturnLength(0);
  SetReturnCodeSecond(0);
  // The callback is handed over again on every call, so waits on the host yield through the one
  // current for this call.
  m_server->m_SetYieldCallback(m_lpProcCallBack);
  switch (m_bFunction) {
    case TF_START_REQUEST: StartRequest(); break;
    case TF_GET_FIELD: NextFieldDescription(); break;
    case TF_GET_RECORD: NextRecord(); break;
    case TF_END_REQUEST: m_returnCode = CloseRequest(); break;
    case TF_SEND_RECORD: SendRecord(); break;
    default: m_returnCode = TF_RC_BAD_FUNCTION; break;
  }
  // Runs for every function, failed or not, before the busy flag is cleared.
  ReportTimeout();
  SetBusy(false);
}

// Resets every per-request field except m_replaceOpen, which StartRequest has already dealt with
// by closing any open REPLACE first.
void CDBSStream::ClearRequestState() {
  m_fields.clear();
  m_texts.Clear();
  m_rows.clear();
  m_indicators.clear();
  m_rowCount = m_rowsConsumed = 0;
  m_rowLength = m_blockRowSize = m_blockColumns = m_indicatorSize = 0;
  m_haveBlock = false;
  m_fieldPosition = 0;
  m_replyReturnCode = 0;
  m_extract = {};
  m_objects = {};
  m_fetchCorrelation = 0;  // never a valid id: stale replies of an old fetch are skipped
  m_repliesCounted = 0;
  m_qualifierLength = 0;
  m_insertPrepared = false;
}

void CDBSStream::StartRequest() {
  // A refused request ends here, before any open REPLACE is committed or any conversation is set
  // up.
  if (RefuseRequestWithZeroByte()) return;
  // A REPLACE still open ends first (its rows are committed); when that
  // fails, the failure is reported in place of the new request.
  if (m_replaceOpen) {
    if (const uint32_t closed = CloseRequest(); closed != TF_RC_OK) {
      m_returnCode = closed;
      return;
    }
  }
  // The kind is decided on the text before it is uppercased; the switch below reads m_requestKind.
  DecideRequestKind();
  // Connects only when the caller's conversation id is zero; a conversation already set up is
  // reused.
  if (*m_lpdwRtrConvId == 0 && !SetUpConversation()) return;
  ClearRequestState();
  // The request's names and keywords are matched in upper case, and reach
  // the host that way.
  UpperCaseInPlace(reinterpret_cast<char*>(m_lpachBufferAddress), RequestLength());
  switch (m_requestKind) {
    case tfreq::kRequestSelect: StartSelect(); break;
    case tfreq::kRequestExtract: StartExtract(); break;
    case tfreq::kRequestReplace: StartReplace(); break;
    case tfreq::kRequestOptions: StartOptions(); break;
    default:
      // A mistyped verb must not look like an empty result.
      FailRequest("Request not understood: it does not begin with SELECT, EXTRACT, REPLACE or OPTIONS; "
                  "nothing was sent to the host.");
      break;
  }
}

bool CDBSStream::SetUpConversation() {
  // A bad system name maps to TF_RC_BAD_SYSTEM before any connect is tried.
  if (TakeSystemName() != TF_RC_OK) {
    m_returnCode = TF_RC_BAD_SYSTEM;
    return false;
  }
  // The default system is an empty name on a socket link and no name on APPC.
  char name[tfreq::kSystemNameSize] = {};
  char* system = nullptr;
  if (m_systemNamePointer) {
    // One byte less than the array is copied, so the last byte stays zero and the name is always
    // terminated.
    std::memcpy(name, m_systemNamePointer, sizeof name - 1);
    system = name;
  } else if (m_socketLink) {
    system = name;
  }
  uint32_t conversation = 0;
  if (m_server->m_Connect(m_hWindowHandle, &conversation, system) != CDBServer::kOk) {
    // The router's reason ("unknown system ...", "cannot reach ...") is the
    // caller's message; it is empty when the router already told the user.
    SetTextResult(m_server->ConnectFailure(), TF_RC_CONNECT_FAILED);
    return false;
  }
  SetConversationId(conversation);
  return true;
}

// ---- SELECT -----------------------------------------------------------------

void CDBSStream::StartSelect() {
  char* text = reinterpret_cast<char*>(m_lpachBufferAddress);
  int32_t length = RequestLength();
  // A text that cannot be reformatted is sent as it stands; the host's
  // message then tells the caller what is wrong with it.
  tfreq::ReformatSelect(text, length, static_cast<int32_t>(TF_BUFFER_SIZE), m_objects);
  // Built after ReformatSelect, from the text and length as they stand then; the same call fills
  // m_objects with the FROM objects.
  const std::string statement(text, static_cast<std::size_t>(length));

  // Every FROM object that names a member reads that member: its file is
  // overridden to it for this session.
  for (const tfreq::ObjectEntry& object : m_objects.entries) {
    if (object.member[0] == '\0') continue;
    // The file is overridden to itself in its own library with the member named; the first
    // override the host refuses ends the request before any fetch is sent.
    if (!Expect(m_server->m_NDB_OverrideDBFile(object.library, object.file, nullptr, object.file, object.library,
                                               object.member, nullptr, &m_requestCorrelation),
                dbs::kServerTypeNdb)) {
      return;
    }
  }
  const uint32_t bitmap = kStartFetch;
  const uint16_t statementType = dbs::sql::kStatementTypeSelect;
  if (m_server->m_SQL_StreamFetch(&bitmap, statement.c_str(), &statementType, nullptr, nullptr, nullptr, nullptr,
                                  &m_requestCorrelation) != CDBServer::kOk) {
    m_returnCode = TF_RC_COMM_ERROR;
    return;
  }
  // Receive accepts replies carrying this id as well as the current request id, so this fetch's
  // replies still count if later calls change m_requestCorrelation.
  m_fetchCorrelation = m_requestCorrelation;
  // Traced with FetchNextBlock: the first reply makes the count 1, so the next block is just
  // received (count 2); only then is kContinueFetch sent and the count reset, so each fetch is
  // followed by two receives.
  m_repliesCounted = 0;
  if (!Receive(dbs::kServerTypeSql)) return;
  ProcessData();
  // The start reports how many field descriptions TF_GET_FIELD will hand out.
  SetReturnLength(static_cast<int32_t>(m_fields.size()));
}

// ---- OPTIONS ----------------------------------------------------------------

void CDBSStream::StartOptions() {
  tfreq::OptionSettings options;
  if (!tfreq::ParseOptions(std::string_view(RequestText(), RequestLength()), options)) {
    FailRequest("OPTIONS request not understood: it needs its five keywords with known values; "
                "nothing was sent to the host.");
    return;
  }
  CDBServer::ServerAttributes attributes{};
  const std::optional<uint16_t>* slots[] = {&options.dateFormat, &options.dateSeparator, &options.timeFormat,
                                            &options.timeSeparator};
  // Slots 6 to 9 take date format, date separator, time format and time separator in that order;
  // an option left unset leaves its slot null.
  for (int i = 0; i < 4; ++i) {
    if (slots[i]->has_value()) attributes[6 + i] = &slots[i]->value();
  }
  // Slot 12 takes the decimal-data-error setting; every slot points into options, which lives
  // until the call below returns.
  if (options.decimalDataError) attributes[12] = &options.decimalDataError.value();
  // Expect leaves its outcome in m_returnCode; nothing follows it.
  Expect(m_server->m_SQL_SetServerAttributes(&attributes, &m_requestCorrelation), dbs::kServerTypeSql);
}

// ---- Field descriptions and records ---------------------------------------

void CDBSStream::NextFieldDescription() {
  if (m_fieldPosition >= m_fields.size()) {
    m_fieldPosition = 0;  // the next call starts again with the first field
    m_returnCode = TF_RC_NO_MORE_DATA;
    return;
  }
  // The description is written into the caller's own buffer, whose address is then returned.
  FillFieldDescription(m_fields[m_fieldPosition], *m_server, m_lpachBufferAddress);
  SetReturnAddress(m_lpachBufferAddress);
  SetReturnLength(TF_FIELD_DESCRIPTION_SIZE);
  ++m_fieldPosition;
}

bool CDBSStream::FetchNextBlock() {
  if (m_repliesCounted > 1) {
    const uint32_t bitmap = kContinueFetch;
    if (m_server->m_SQL_StreamFetch(&bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &m_requestCorrelation) != CDBServer::kOk) {
      m_returnCode = TF_RC_COMM_ERROR;
      return false;
    }
    m_repliesCounted = 0;
  }
  if (!Receive(dbs::kServerTypeSql)) return false;
  // The old block is dropped first, so a reply without result data leaves zero rows and the
  // caller's loop fetches again instead of repeating rows.
  m_rows.clear();
  m_rowCount = 0;
  ProcessData();
  return true;
}

void CDBSStream::NextRecord() {
  if (m_requestKind == tfreq::kRequestReplace) {
    m_returnCode = TF_RC_NOT_A_RETRIEVE;
    return;
  }
  if (!ConversionCodeKnown(m_bConversion)) {
    m_returnCode = TF_RC_PROTOCOL_ERROR;
    return;
  }
  // Loops because a block may hold no rows; it stops when there is no block, when the request is
  // not a SELECT (an EXTRACT has all rows in one block) or when the host reported end of data.
  while (m_rowsConsumed >= m_rowCount) {
    if (!m_haveBlock || m_requestKind != tfreq::kRequestSelect || m_replyReturnCode == dbs::kEndOfData) {
      m_returnCode = TF_RC_NO_MORE_DATA;
      return;
    }
    if (!FetchNextBlock()) return;
  }
  // Rows are fixed-length: row 3 of 80-byte rows starts at byte 240. The copy lets AddQualifier
  // lengthen it without touching the block.
  const std::size_t offset = std::size_t{m_rowsConsumed} * m_blockRowSize;
  std::vector<uint8_t> row(m_rows.begin() + offset, m_rows.begin() + offset + m_blockRowSize);
  if (m_requestKind == tfreq::kRequestExtract) AddQualifier(row);
  const bool framed = (m_bConversion & TF_CONV_FRAMED) != 0;
  // Framing adds a 2-byte length in front and one indicator byte per field behind: 100 data bytes
  // and 5 fields give 107.
  const std::size_t total = row.size() + (framed ? 2 + m_fields.size() : 0);
  // Checked before m_rowsConsumed moves, so the same row is offered again on the next call.
  if (total > TF_BUFFER_SIZE) {
    m_returnCode = TF_RC_RECORD_TOO_LONG;
    return;
  }
  // Only a missing table ends the call; a text warning still delivers the record and becomes the
  // call's result below.
  const uint32_t rc = ConvertReceivedRecord(m_fields, m_bConversion, m_hWindowHandle, row, m_texts);
  if (rc == TF_RC_NO_CONVERSION_TABLE) {
    m_returnCode = rc;
    return;
  }
  uint8_t* out = m_lpachBufferAddress;
  if (framed) {
    // The length counts itself and the data but not the indicators: 100 data bytes give 102.
    const auto length = static_cast<uint16_t>(row.size() + 2);
    byteorder::write16le(out, length);
    std::memcpy(out + 2, row.data(), row.size());
    uint8_t* indicators = out + 2 + row.size();
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
      // Indicators lie row by row, column by column, m_indicatorSize bytes each: row 2, column 3
      // of 4 columns with 2-byte indicators starts at (2×4+3)×2 = 22.
      const std::size_t at = (std::size_t{m_rowsConsumed} * m_blockColumns + f) * m_indicatorSize;
      // Null only when the field may be null, its column exists in the block, its indicator lies
      // wholly inside the area and any of its bytes is non-zero; anything else reads as a value.
      const bool isNull = m_fields[f].NullCapable() && f < m_blockColumns && m_indicatorSize > 0 &&
                          at + m_indicatorSize <= m_indicators.size() &&
                          std::any_of(m_indicators.begin() + at, m_indicators.begin() + at + m_indicatorSize,
                                      [](uint8_t b) { return b != 0; });
      indicators[f] = isNull ? TF_INDICATOR_NULL : TF_INDICATOR_VALUE;
    }
  } else {
    std::memcpy(out, row.data(), row.size());
  }
  // Counted only after a full delivery, so every earlier return leaves the row to be read again.
  ++m_rowsConsumed;
  SetReturnAddress(m_lpachBufferAddress);
  SetReturnLength(static_cast<int32_t>(total));
  m_returnCode = rc;
}

// ---- Replies ------------------------------------------------------------------

bool CDBSStream::Expect(uint32_t sendResult, uint8_t serverType) {
  // A failed send is a communication error and no reply is read.
  if (sendResult != CDBServer::kOk) {
    m_returnCode = TF_RC_COMM_ERROR;
    return false;
  }
  return Receive(serverType);
}

// Reads one reply whole into m_reply. The first piece starts with LL; the
// rest is read in the family that the reply's server identifier names.
uint32_t CDBSStream::ReadWholeReply(uint8_t serverType) {
  m_reply.resize(dbs::kBufferSize);
  uint32_t have = 0;
  uint32_t expected = 0;
  uint8_t type = serverType;
  // Reads until the header gives the length, then until that length is reached; a receive
  // returning no bytes ends as a communication error, so the loop cannot spin.
  while (expected == 0 || have < expected) {
    // Before the length is known the rest of the buffer is offered; after, only what remains of
    // the reply, capped at kBufferSize.
    uint32_t room = expected == 0 ? dbs::kBufferSize - have : std::min(expected - have, dbs::kBufferSize);
    uint8_t whatReceived = 0;
    if (m_server->m_ReturnRequestedData(type, m_reply.data() + have, &room, nullptr, &whatReceived) !=
            CDBServer::kOk ||
        room == 0) {
      return TF_RC_COMM_ERROR;
    }
    have += room;
    PumpMessages();
    CallProgress();
    if (expected == 0 && have >= dbs::kHeaderSize) {
      // The first 4 bytes are the big-endian total length; bytes 6 and 7 give the server
      // identifier, whose family the rest of the reads use.
      expected = byteorder::read32be(m_reply.data());
      type = dbs::ServerTypeOf(byteorder::read16be(m_reply.data() + 6));
      // A length below the fixed frame or above kMaxReplyLength, an unknown family, or more bytes
      // already read than the reply holds is a protocol error.
      if (expected < dbs::kFrameFixedSize || expected > kMaxReplyLength || type == 0 || have > expected) {
        return TF_RC_PROTOCOL_ERROR;
      }
      // Resizing keeps the bytes already read, and m_reply.size() then bounds every later parse.
      m_reply.resize(expected);
    }
  }
  return TF_RC_OK;
}

bool CDBSStream::Receive(uint8_t serverType) {
  for (;;) {
    const uint32_t rc = ReadWholeReply(serverType);
    if (rc != TF_RC_OK) {
      m_returnCode = rc;
      return false;
    }
    dbs::ReplyHeader header;
    dbs::ParseReplyHeader(m_reply, header);
    if (header.correlation != m_requestCorrelation && header.correlation != m_fetchCorrelation) {
      continue;  // the reply of another request: not ours
    }
    // Only replies of this request or of the fetch count toward FetchNextBlock's decision.
    ++m_repliesCounted;
    return TakeReply();
  }
}

bool CDBSStream::TakeReply() {
  // Cleared first so that an error never shows texts of an earlier reply.
  m_messageId.clear();
  m_firstLevel.clear();
  m_secondLevel.clear();
  if (!dbs::ParseReply(m_reply, m_current)) {
    m_returnCode = TF_RC_PROTOCOL_ERROR;
    return false;
  }
  // Kept only when the host set an error class, so NextRecord's end-of-data test sees 0 on clean
  // replies.
  m_replyReturnCode = m_current.errorClass != 0 ? m_current.returnCode : 0;
  if (m_current.messageId) m_messageId = WorkstationText(*m_current.messageId);
  if (m_current.firstLevel) m_firstLevel = WorkstationText(*m_current.firstLevel);
  if (m_current.secondLevel) m_secondLevel = WorkstationText(*m_current.secondLevel);
  if (!m_current.Succeeded()) {
    ErrorProcessing();
    return false;
  }
  return true;
}

std::string CDBSStream::WorkstationText(const dbs::MessageText& text) const {
  std::string out(text.bytes.begin(), text.bytes.end());
  // Converted only when the text is in host CCSID; on failure, or for other CCSIDs, the raw bytes
  // are kept.
  if (text.ccsid == dbs::kHostCcsid &&
      !m_server->TextFromHost(text.bytes.data(), out.data(), static_cast<uint32_t>(out.size()))) {
    out.assign(text.bytes.begin(), text.bytes.end());
  }
  return TrimRight(out);
}

void CDBSStream::ProcessData() {
  // A reply without a format keeps the fields of an earlier reply.
  if (m_current.format) m_fields = m_current.format->fields;
  if (!m_current.data) return;
  const dbs::ResultData& d = *m_current.data;
  // Both areas are copied out of m_reply, which the next receive overwrites.
  m_indicators.assign(m_reply.begin() + d.indicatorOffset, m_reply.begin() + d.indicatorOffset + d.indicatorBytes);
  m_rows.assign(m_reply.begin() + d.rowOffset, m_reply.begin() + d.rowOffset + d.rowBytes);
  // A block that reports zero-size rows yields no rows.
  m_rowCount = d.rowSize == 0 ? 0 : d.rowCount;
  m_blockRowSize = d.rowSize;
  // Starts equal to the received size; ExtractOneLevel widens it by the qualifier.
  m_rowLength = d.rowSize;
  m_blockColumns = d.columnCount;
  m_indicatorSize = d.indicatorSize;
  m_rowsConsumed = 0;
  m_haveBlock = true;
}

void CDBSStream::ErrorProcessing() {
  SetReturnCodeSecond(0);
  // Without a message id there is no host text to show, so the failure reads as a protocol error.
  if (m_messageId.empty()) {
    m_returnCode = TF_RC_PROTOCOL_ERROR;
    return;
  }
  // The text is the id, ": ", the first-level text, CRLF and the second-level text.
  SetTextResult(m_messageId + ": " + m_firstLevel + "\r\n" + m_secondLevel, TF_RC_HOST_MESSAGE);
}

void CDBSStream::FailRequest(const std::string& text) { SetTextResult(text, TF_RC_PROTOCOL_ERROR); }

}  // namespace engine

// Creates the stream with its own CDBServer.
std::unique_ptr<CTransferStream> NewDbsStream(platform::HWND owner, bool socketLink) {
  return std::make_unique<engine::CDBSStream>(owner, socketLink);
}
