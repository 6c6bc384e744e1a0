/*
 * Builds and sends database-server requests over one `CLink`, with one session per server family
 * (SQL, object information, native database). `m_Connect` must succeed before any request, because
 * it sizes the request buffer and `BeginFrame` refuses to build frames while that buffer is empty.
 * Each request goes `EnsureSession` → `NextCorrelation` → a `dbs::RequestFrame` written into
 * `m_requestBuffer` → `add` of the parameters → `finish` → `SendData` on the family's session. The
 * RPB and attribute requests instead take a block of pointers that `SendBlock` pairs, position by
 * position, with a slot table. Replies are read separately through `m_ReturnRequestedData`, and
 * the correlation id handed back by each send identifies the request.
 */
#include "dbserver/cdbserver.h"

#include <cstring>
#include <optional>

#include "links/router_sock.h"

namespace engine {

using dbs::Handles;
using dbs::Param;
using dbs::ParamKind;
using dbs::SlotSpec;

namespace {

// One-letter aliases for the parameter kinds, so that the slot tables and parameter lists below
// fit on few lines; kinds used only once or twice are written out in full.
constexpr ParamKind S = ParamKind::String;
constexpr ParamKind B = ParamKind::Byte;
constexpr ParamKind W = ParamKind::U16;
constexpr ParamKind D = ParamKind::U32;
constexpr ParamKind E = ParamKind::EbcdicText;

// `kNoHandles` is value-initialized; these three and the two `Handles` literals further down are
// passed unchanged into the frame header, and each request picks one of them.
constexpr Handles kNoHandles{};
constexpr Handles kHandles1{1, 1, 0, 1, 0};
constexpr Handles kHandles2{2, 2, 0, 2, 0};

namespace sql = dbs::sql;
namespace attr = dbs::sql::attr;
namespace ndb = dbs::ndb;
namespace roi = dbs::roi;

// `SendBlock` sends block entry i under the code point of slot i with the kind of slot i, so this
// order must match the order in which callers fill an SQL RPB block; the array size fixes how many
// pointers that block holds.
constexpr std::array<SlotSpec, 17> kSqlRpbSlots{{
    {sql::kCpPackageLibrary, S}, {sql::kCpPackageName, S}, {sql::kCpTranslateIndicator, B},
    {sql::kCpStatementName, S}, {sql::kCpStatementText, S}, {sql::kCpPrepareOption, B},
    {sql::kCpOpenAttributes, B}, {sql::kCpDescribeOption, B}, {sql::kCpCursorName, S},
    {sql::kCpBlockingFactor, D}, {sql::kCpScrollableCursor, W}, {sql::kCpFetchScrollOption, ParamKind::ScrollOption},
    {sql::kCpHoldIndicator, B}, {sql::kCpReuseIndicator, B}, {sql::kCpStatementType, W},
    {sql::kCpParameterBlockIndicator, W}, {sql::kCpRowCount, W},
}};

// Native-database RPB layout: entry i of the caller's 16-pointer block is sent with the code point
// and kind at position i here.
constexpr std::array<SlotSpec, 16> kNdbRpbSlots{{
    {ndb::kCpLibrary, S}, {ndb::kCpFile, S}, {ndb::kCpMember, S}, {ndb::kCpTranslateIndicator, B},
    {ndb::kCpRecordLength, W}, {ndb::kCpFileCcsid, W}, {ndb::kCpPublicAuthority, E}, {ndb::kCpFileText, S},
    {ndb::kCpMemberText, S}, {ndb::kCpReferenceFile, S}, {ndb::kCpReferenceLibrary, S}, {ndb::kCpOverrideFile, S},
    {ndb::kCpOverrideLibrary, S}, {ndb::kCpOverrideMember, S}, {ndb::kCpFileAttributes, S},
    {ndb::kCpSelectionIndicator, B},
}};

// `SendBlock` skips every slot whose code point is 0, so an entry at this position is never sent
// whatever pointer it holds; the placeholder keeps all later entries at their positions.
constexpr SlotSpec kUnusedSlot{0, B};
// Object-information RPB layout with 41 positions; position 7 is the unused slot, so at most 40
// parameters are sent from one block.
constexpr std::array<SlotSpec, 41> kRoiRpbSlots{{
    {roi::kCpLibrary, S}, {roi::kCpFile, S}, {roi::kCpMember, S}, {roi::kCpObjectType, S},
    {roi::kCpTranslateIndicator, B}, {roi::kCpPackage, S}, {roi::kCpStatementCount, W}, kUnusedSlot,
    {roi::kCpFileSelection, W}, {roi::kCpFileAttribute, W}, {roi::kCpRecordFormat, S}, {roi::kCpField, S},
    {roi::kCpIndexType, W}, {roi::kCpPrimaryKeyTable, S}, {roi::kCpPrimaryKeyLibrary, S},
    {roi::kCpForeignKeyTable, S}, {roi::kCpForeignKeyLibrary, S}, {roi::kCpSpecialColumnOption, B},
    {roi::kCpSpecialColumnName, S}, {roi::kCpLibraryIsPattern, B}, {roi::kCpFileIsPattern, B},
    {roi::kCpMemberIsPattern, B}, {roi::kCpRecordFormatIsPattern, B}, {roi::kCpFieldIsPattern, B},
    {roi::kCpPackageIsPattern, B}, {roi::kCpLibraryInformation, D}, {roi::kCpRelationalDbInformation, D},
    {roi::kCpPackageInformation, D}, {roi::kCpStatementInformation, D}, {roi::kCpFileInformation, D},
    {roi::kCpMemberInformation, D}, {roi::kCpRecordFormatInformation, D}, {roi::kCpFieldInformation, D},
    {roi::kCpIndexInformation, D}, {roi::kCpSpecialColumnInformation, D}, {roi::kCpFileNameForm, B},
    {roi::kCpRecordFormatSelection, B}, {roi::kCpFieldNameForm, B}, {roi::kCpFileSortOrder, W},
    {roi::kCpFieldSortOrder, W}, {roi::kCpKeySortOrder, W},
}};

// Server attributes sent by `m_SQL_SetServerAttributes`; the first three use combined CCSID kinds,
// and the default library is sent as plain text rather than as a string.
constexpr std::array<SlotSpec, 15> kAttributeSlots{{
    {attr::kCpClientCcsid, ParamKind::Ccsid}, {attr::kCpLanguageFeature, ParamKind::CcsidAnd4},
    {attr::kCpClientLevel, ParamKind::CcsidAnd10}, {attr::kCpSortSequence, W}, {attr::kCpTranslateIndicator, B},
    {attr::kCpPackageSize, W}, {attr::kCpDateFormat, W}, {attr::kCpDateSeparator, W}, {attr::kCpTimeFormat, W},
    {attr::kCpTimeSeparator, W}, {attr::kCpDecimalSeparator, W}, {attr::kCpNamingConvention, W},
    {attr::kCpIgnoreDecimalDataError, W}, {attr::kCpCommitmentControl, W},
    {attr::kCpDefaultLibrary, ParamKind::PlainText},
}};

}  // namespace

// Delegates to the injecting constructor with a freshly made link, so both constructors share one
// initialization.
CDBServer::CDBServer() : CDBServer(std::make_unique<CLink>()) {}

// Only the receive buffer is sized here; the request buffer stays empty until the first successful
// connect, and frames cannot be built before then.
CDBServer::CDBServer(std::unique_ptr<CLink> link)
    : m_link(std::move(link)), m_receiveBuffer(dbs::kBufferSize) {}

// Disconnects only when some conversation or session id is still set, which covers a connection
// whose `m_Disconnect` call failed and left the ids in place.
CDBServer::~CDBServer() {
  if (m_dwConvId || m_dwSqlSession || m_dwRoiSession || m_dwNdbSession) {
    m_link->Disconnect();
    m_dwConvId = m_dwSqlSession = m_dwRoiSession = m_dwNdbSession = 0;
  }
}

// On success, the session returned by the link's connect becomes the session of all three
// families, and `lpdwConnId` receives the id that identifies this connection to callers.
uint32_t CDBServer::m_Connect(platform::HWND hWnd, uint32_t* lpdwConnId, char* lpszSystem) {
  // The APPC interface is bound again when it could not be at the engine's
  // load (the router may have been installed since); the socket interface
  // is started once per process before its first use.
  CQ32APPC::Instance().Bind();
  // Starting the socket interface is conditional on the library having loaded, so a missing socket
  // library leaves only non-socket links usable.
  CRLSock& sockets = CRLSock::Instance();
  if (sockets.LoadOk() && !sockets.IsStart()) sockets.Startup();
  // An existing connection returns `kOk` after the bind and startup steps, but without touching
  // `m_hWnd`, the system name or `lpdwConnId`.
  if (m_bConnected) return kOk;
  m_hWnd = hWnd;
  // The connect writes the conversation id and the first session id directly into the members.
  const uint32_t result = m_link->Connect(hWnd, lpszSystem, &m_dwConvId, &m_dwSqlSession);
  // Every family starts with the session the connect returned; `EnsureSession` later signs on only
  // for a family whose slot is still 0.
  m_dwNdbSession = m_dwRoiSession = m_dwSqlSession;
  // On failure, only the shared result code `kConnectFailed` is returned; the link's own code is
  // dropped.
  if (result != CLink::kOk) return kConnectFailed;
  m_bConnected = 1;
  // The link type decides, through `IsSocketLinkType`, whether families sign on separately and
  // which id is reported as the connection id.
  m_link->GetLinkType(lpszSystem, &m_dwLinkType);
  // Allocated once and kept across reconnects; `BeginFrame` depends on it being non-empty.
  if (m_requestBuffer.empty()) m_requestBuffer.resize(dbs::kBufferSize);
  // The connect has trimmed the name; longer names than the field are cut.
  std::memset(m_szSystem, 0, sizeof m_szSystem);
  // The memset plus a copy of at most size−1 bytes always leaves a terminator; for a 9-byte field,
  // a 12-character name keeps its first 8 characters.
  if (lpszSystem) std::strncpy(m_szSystem, lpszSystem, sizeof m_szSystem - 1);
  // Socket links report the SQL session id; other links report the conversation id.
  if (lpdwConnId) *lpdwConnId = CLink::IsSocketLinkType(m_dwLinkType) ? m_dwSqlSession : m_dwConvId;
  return kOk;
}

// Clears the connected flag before trying to disconnect, so a failed disconnect still lets a later
// `m_Connect` connect again.
uint32_t CDBServer::m_Disconnect(uint32_t* lpdwConnId) {
  m_bConnected = 0;
  // On failure the ids are left set and `lpdwConnId` is not cleared, so the destructor will call
  // `Disconnect` once more.
  if (m_link->Disconnect() != CLink::kOk) return kFailed;
  if (lpdwConnId) *lpdwConnId = 0;
  m_dwConvId = m_dwSqlSession = m_dwRoiSession = m_dwNdbSession = 0;
  return kOk;
}

// Any server type other than SQL and object information, including unknown values, maps to the
// native-database slot.
uint32_t* CDBServer::SessionSlot(uint8_t serverType) {
  switch (serverType) {
    case dbs::kServerTypeSql: return &m_dwSqlSession;
    case dbs::kServerTypeRoi: return &m_dwRoiSession;
    default: return &m_dwNdbSession;
  }
}

// Receives on the session of the given family; every link error becomes `kFailed`, and the link's
// specific code is lost.
uint32_t CDBServer::m_ReturnRequestedData(uint8_t bSrvType, uint8_t* lpBuffer, uint32_t* lpdwLength,
                                          void* lpReserved, uint8_t* lpbWhatReceived) {
  const uint32_t session = *SessionSlot(bSrvType);
  return m_link->Receive(session, lpBuffer, lpdwLength, lpReserved, lpbWhatReceived) == CLink::kOk ? kOk
                                                                                                    : kFailed;
}

// The socket interface is a process-wide instance, so the callback set here also applies to every
// other user of that instance until it is set again.
void CDBServer::m_SetYieldCallback(YieldCallback callback) {
  m_lpfnYield = callback;
  m_link->SetYieldCallback(callback);
  CRLSock::Instance().SetYieldCallback(callback);
}

// Non-socket links need no per-family sign-on; on socket links, a family signs on once, and the
// new session id is written straight into its slot.
uint32_t CDBServer::EnsureSession(const Family& family) {
  uint32_t* slot = SessionSlot(family.serverType);
  if (!CLink::IsSocketLinkType(m_dwLinkType) || *slot != 0) return kOk;
  return m_link->SignOn(m_szSystem, family.serverType, slot) == CLink::kOk ? kOk : kFailed;
}

// Returns the current value and then advances it; when the counter reaches 0xFFFFFFFF it restarts
// at 1. For example, a counter at 0xFFFFFFFE returns 0xFFFFFFFE and moves on to 1.
uint32_t CDBServer::NextCorrelation() {
  const uint32_t id = m_dwCorrelation;
  ++m_dwCorrelation;
  if (m_dwCorrelation == 0xFFFFFFFF) m_dwCorrelation = 1;  // never 0, never all ones
  return id;
}

// `finish` completes the frame in `m_requestBuffer` and gives its total length, so the send always
// starts at the beginning of that buffer.
uint32_t CDBServer::SendFrame(const Family& family, dbs::RequestFrame& frame) {
  const uint32_t length = frame.finish();
  // A frame that did not fit is dropped, but its correlation id has already been consumed and
  // reported.
  if (length == 0) return kFailed;  // too large for the request buffer: nothing is sent
  return m_link->SendData(*SessionSlot(family.serverType), length, m_requestBuffer.data()) == CLink::kOk
             ? kOk
             : kFailed;
}

// The session check comes first, so a failed sign-on consumes no correlation id; after that, the
// id is written to the caller before anything is sent.
std::optional<dbs::RequestFrame> CDBServer::BeginFrame(const Family& family, uint16_t requestId, uint32_t bitmap,
                                                      const Handles& handles, uint32_t* lpdwCorrelation) {
  if (EnsureSession(family) != kOk || m_requestBuffer.empty()) return std::nullopt;
  const uint32_t id = NextCorrelation();
  if (lpdwCorrelation) *lpdwCorrelation = id;
  // The frame writes into the shared request buffer and converts text through this object's link,
  // so it must be sent before another frame is begun and must not outlive this object.
  return std::make_optional<dbs::RequestFrame>(
      m_requestBuffer, family.serverId, id, requestId, bitmap, handles,
      [this](const char* s, uint8_t* t, uint32_t n) { return m_link->TextToHost(s, t, n); });
}

// Parameters are added in the order of the list, which sets their order in the frame; a send, a
// size or a session failure all return the same `kFailed`.
uint32_t CDBServer::Send(const Family& family, uint16_t requestId, uint32_t bitmap, const Handles& handles,
                         std::initializer_list<Param> params, uint32_t* lpdwCorrelation) {
  auto frame = BeginFrame(family, requestId, bitmap, handles, lpdwCorrelation);
  if (!frame) return kFailed;
  frame->add(params);
  return SendFrame(family, *frame);
}

// Used for the RPB and attribute requests: slot i supplies the code point and kind for block entry
// i. A null block sends a frame with no parameters, and zero code points are skipped.
template <std::size_t N>
uint32_t CDBServer::SendBlock(const Family& family, uint16_t requestId, uint32_t bitmap, const Handles& handles,
                              const std::array<SlotSpec, N>& slots, const std::array<const void*, N>* block,
                              uint32_t* lpdwCorrelation) {
  auto frame = BeginFrame(family, requestId, bitmap, handles, lpdwCorrelation);
  if (!frame) return kFailed;
  for (std::size_t i = 0; block && i < N; ++i) {
    if (slots[i].codePoint != 0) frame->add(Param{slots[i].codePoint, slots[i].kind, (*block)[i]});
  }
  return SendFrame(family, *frame);
}

// ---- SQL ------------------------------------------------------------------

uint32_t CDBServer::m_SQL_Prepare(const char* statementName, const char* statementText,
                                  const uint16_t* statementType, const char* cursorName,
                                  const uint8_t* prepareOption, const char* packageName, const char* packageLibrary,
                                  const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Prepare asks for reply messages and uses no handles; the statement type is sent as a 16-bit
  // value and the prepare option as a byte.
  return Send(kSql, sql::kPrepare, dbs::kReplyMessages, kNoHandles,
              {{sql::kCpStatementName, S, statementName}, {sql::kCpCursorName, S, cursorName},
               {sql::kCpStatementText, S, statementText}, {sql::kCpStatementType, W, statementType},
               {sql::kCpPrepareOption, B, prepareOption}, {sql::kCpPackageName, S, packageName},
               {sql::kCpPackageLibrary, S, packageLibrary}, {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Describe(const char* statementName, const char* cursorName, const uint8_t* describeOption,
                                   const char* packageName, const char* packageLibrary,
                                   const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // The only SQL request in this group that asks for a reply bitmap with a data format along with
  // the messages.
  return Send(kSql, sql::kDescribe, dbs::kReplyMessagesFormat, kNoHandles,
              {{sql::kCpStatementName, S, statementName}, {sql::kCpCursorName, S, cursorName},
               {sql::kCpDescribeOption, B, describeOption}, {sql::kCpPackageName, S, packageName},
               {sql::kCpPackageLibrary, S, packageLibrary}, {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_DescribeParameterMarker(const char* statementName, const char* packageName,
                                                  const char* packageLibrary, const uint8_t* translateIndicator,
                                                  uint32_t* lpdwCorrelation) {
  // Asks for the parameter-marker reply and uses the one-level handle set.
  return Send(kSql, sql::kDescribeParameterMarker, dbs::kReplyMessagesMarkers, kHandles1,
              {{sql::kCpStatementName, S, statementName}, {sql::kCpPackageName, S, packageName},
               {sql::kCpPackageLibrary, S, packageLibrary}, {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_PrepareAndDescribe(const char* statementName, const char* statementText,
                                             const uint16_t* statementType, const void*,
                                             const uint8_t* prepareOption, const uint8_t* describeOption,
                                             const char* packageName, const char* packageLibrary,
                                             const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Prepares and describes in one request, with the two-level handle set and a reply that includes
  // parameter markers.
  return Send(kSql, sql::kPrepareAndDescribe, dbs::kReplyMessagesMarkers, kHandles2,
              {{sql::kCpStatementName, S, statementName}, {sql::kCpStatementText, S, statementText},
               {sql::kCpStatementType, W, statementType}, {sql::kCpPrepareOption, B, prepareOption},
               {sql::kCpDescribeOption, B, describeOption}, {sql::kCpPackageName, S, packageName},
               {sql::kCpPackageLibrary, S, packageLibrary}, {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Execute(const char* statementName, const uint8_t* parameterData, const uint16_t* rowCount,
                                  const char* packageName, const char* packageLibrary,
                                  const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Parameter data is sent as a data block; the handle set differs from `kHandles2` only in its
  // last value.
  return Send(kSql, sql::kExecute, dbs::kReplyMessages, Handles{2, 2, 0, 2, 1},
              {{sql::kCpStatementName, S, statementName}, {sql::kCpParameterData, ParamKind::DataBlock, parameterData},
               {sql::kCpRowCount, W, rowCount}, {sql::kCpPackageName, S, packageName},
               {sql::kCpPackageLibrary, S, packageLibrary}, {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Close(const char* cursorName, const uint8_t* reuseIndicator,
                                const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Asks for a reply with no items; the reuse indicator is sent as a byte.
  return Send(kSql, sql::kClose, dbs::kReplyNoItems, kNoHandles,
              {{sql::kCpCursorName, S, cursorName}, {sql::kCpReuseIndicator, B, reuseIndicator},
               {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

// The reply bitmap is optional: without one, `kNoReply` is used.
uint32_t CDBServer::m_SQL_StreamFetch(const uint32_t* replyBitmap, const char* statementText,
                                      const uint16_t* statementType, const char* statementName,
                                      const char* packageName, const char* packageLibrary,
                                      const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // With a statement text the package is not named.
  return Send(kSql, sql::kStreamFetch, replyBitmap ? *replyBitmap : dbs::kNoReply, kNoHandles,
              {{sql::kCpStatementText, S, statementText}, {sql::kCpStatementType, W, statementType},
               {sql::kCpStatementName, S, statementName},
               {sql::kCpPackageName, S, statementText ? nullptr : packageName},
               {sql::kCpPackageLibrary, S, statementText ? nullptr : packageLibrary},
               {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

// The 17 block entries are paired with `kSqlRpbSlots` by position.
uint32_t CDBServer::m_SQL_CreateNewRPB(const SqlRpbBlock* block, uint32_t* lpdwCorrelation) {
  return SendBlock(kSql, sql::kCreateRpb, dbs::kReplyMessages, kHandles2, kSqlRpbSlots, block, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_DeleteRPB(const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Only the translate indicator is sent; the RPB affected is the one identified by the frame's
  // header values.
  return Send(kSql, sql::kDeleteRpb, dbs::kReplyNoItems, kNoHandles,
              {{sql::kCpTranslateIndicator, B, translateIndicator}}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_ChangeDescriptor(const uint8_t* descriptor, const uint8_t* translateIndicator,
                                           uint32_t* lpdwCorrelation) {
  // Sends a descriptor and asks for no reply, so nothing is returned to receive for this
  // correlation id.
  return Send(kSql, sql::kChangeDescriptor, dbs::kNoReply, Handles{2, 2, 0, 0, 1},
              {{sql::kCpDescriptor, ParamKind::Descriptor, descriptor},
               {sql::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

// Each of the 15 attribute entries is sent under its slot in `kAttributeSlots`; a null attributes
// block sends a bare request.
uint32_t CDBServer::m_SQL_SetServerAttributes(const ServerAttributes* attributes, uint32_t* lpdwCorrelation) {
  return SendBlock(kSql, sql::kSetServerAttributes, dbs::kReplyNoItems, kNoHandles, kAttributeSlots, attributes,
                   lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Commit(uint32_t* lpdwCorrelation) {
  // Empty parameter list: the frame carries only its header, and the reply is messages.
  return Send(kSql, sql::kCommit, dbs::kReplyMessages, kNoHandles, {}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Rollback(uint32_t* lpdwCorrelation) {
  // Same frame shape as commit, differing only in the request id.
  return Send(kSql, sql::kRollback, dbs::kReplyMessages, kNoHandles, {}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_EndCommunication(uint32_t* lpdwCorrelation) {
  // Header-only frame asking for a reply with no items.
  return Send(kSql, sql::kEndCommunication, dbs::kReplyNoItems, kNoHandles, {}, lpdwCorrelation);
}

// ---- Native database --------------------------------------------------------

uint32_t CDBServer::m_NDB_CreateSourcePF(const char* library, const char* file, const char* member,
                                         const uint8_t* translateIndicator, const uint16_t* recordLength,
                                         const uint16_t* fileCcsid, const char* publicAuthority,
                                         const char* fileText, const char* memberText, uint32_t* lpdwCorrelation) {
  // Public authority is sent as EBCDIC text, unlike the other names, which are sent as strings;
  // record length and CCSID are 16-bit values.
  return Send(kNdb, ndb::kCreateSourceFile, dbs::kReplyMessages, kNoHandles,
              {{ndb::kCpLibrary, S, library}, {ndb::kCpFile, S, file}, {ndb::kCpMember, S, member},
               {ndb::kCpTranslateIndicator, B, translateIndicator}, {ndb::kCpPublicAuthority, E, publicAuthority},
               {ndb::kCpRecordLength, W, recordLength}, {ndb::kCpFileCcsid, W, fileCcsid},
               {ndb::kCpFileText, S, fileText}, {ndb::kCpMemberText, S, memberText}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_CreateDBFile(const char* library, const char* file, const uint8_t* translateIndicator,
                                       const char* member, const char* memberText, const char* publicAuthority,
                                       const char* fileText, const char* referenceFile,
                                       const char* referenceLibrary, const uint8_t* selectionIndicator,
                                       uint32_t* lpdwCorrelation) {
  // Creates a data file that can be described by a reference file and library; the selection
  // indicator is sent as a byte.
  return Send(kNdb, ndb::kCreateDataFile, dbs::kReplyMessages, kNoHandles,
              {{ndb::kCpLibrary, S, library}, {ndb::kCpFile, S, file},
               {ndb::kCpTranslateIndicator, B, translateIndicator}, {ndb::kCpMember, S, member},
               {ndb::kCpMemberText, S, memberText}, {ndb::kCpPublicAuthority, E, publicAuthority},
               {ndb::kCpFileText, S, fileText}, {ndb::kCpReferenceFile, S, referenceFile},
               {ndb::kCpReferenceLibrary, S, referenceLibrary}, {ndb::kCpSelectionIndicator, B, selectionIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_AddDBFileMember(const char* library, const char* file, const char* member,
                                          const uint8_t* translateIndicator, const char* memberText,
                                          uint32_t* lpdwCorrelation) {
  // Adds a member with optional member text to an existing file.
  return Send(kNdb, ndb::kAddMember, dbs::kReplyMessages, kNoHandles,
              {{ndb::kCpLibrary, S, library}, {ndb::kCpFile, S, file}, {ndb::kCpMember, S, member},
               {ndb::kCpTranslateIndicator, B, translateIndicator}, {ndb::kCpMemberText, S, memberText}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_ClearDBFileMember(const char* library, const char* file, const char* member,
                                            const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Clear and delete share one frame layout and differ only in the request id passed through.
  return SendMemberRequest(ndb::kClearMember, library, file, member, translateIndicator, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_DeleteDBFileMember(const char* library, const char* file, const char* member,
                                             const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  return SendMemberRequest(ndb::kDeleteMember, library, file, member, translateIndicator, lpdwCorrelation);
}

// Library, file, member and translate indicator are sent in that order, with reply messages and no
// handles.
uint32_t CDBServer::SendMemberRequest(uint16_t requestId, const char* library, const char* file, const char* member,
                                      const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  return Send(kNdb, requestId, dbs::kReplyMessages, kNoHandles,
              {{ndb::kCpLibrary, S, library}, {ndb::kCpFile, S, file}, {ndb::kCpMember, S, member},
               {ndb::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_OverrideDBFile(const char* library, const char* file, const char* member,
                                         const char* toFile, const char* toLibrary, const char* toMember,
                                         const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // The first three names identify the file being overridden; the `to` names go under the override
  // code points.
  return Send(kNdb, ndb::kOverrideFile, dbs::kReplyMessages, kNoHandles,
              {{ndb::kCpLibrary, S, library}, {ndb::kCpFile, S, file}, {ndb::kCpMember, S, member},
               {ndb::kCpTranslateIndicator, B, translateIndicator}, {ndb::kCpOverrideFile, S, toFile},
               {ndb::kCpOverrideLibrary, S, toLibrary}, {ndb::kCpOverrideMember, S, toMember}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_DeleteOverrideDBFile(const char* file, const uint8_t* translateIndicator,
                                               uint32_t* lpdwCorrelation) {
  // Only the file name identifies the override to remove.
  return Send(kNdb, ndb::kDeleteOverride, dbs::kReplyMessages, kNoHandles,
              {{ndb::kCpFile, S, file}, {ndb::kCpTranslateIndicator, B, translateIndicator}}, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_CreateNewRPB(const NdbRpbBlock* block, uint32_t* lpdwCorrelation) {
  // Uses the one-level handle set, unlike the SQL RPB, which uses two levels.
  return SendBlock(kNdb, ndb::kCreateRpb, dbs::kReplyMessages, kHandles1, kNdbRpbSlots, block, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_DeleteRPB(const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Header plus translate indicator, with a reply that has no items.
  return Send(kNdb, ndb::kDeleteRpb, dbs::kReplyNoItems, kNoHandles,
              {{ndb::kCpTranslateIndicator, B, translateIndicator}}, lpdwCorrelation);
}

// ---- Object information -----------------------------------------------------

uint32_t CDBServer::m_ROI_RetrieveLibraryList(const char* library, const uint8_t* libraryIsPattern,
                                              const uint32_t* informationBitmap, const uint8_t* translateIndicator,
                                              uint32_t* lpdwCorrelation) {
  // The object-information retrievals ask for format and data in the reply; the information bitmap
  // chooses which attributes come back.
  return Send(kRoi, roi::kRetrieveLibraryList, dbs::kReplyFormatData, kNoHandles,
              {{roi::kCpLibrary, S, library}, {roi::kCpLibraryIsPattern, B, libraryIsPattern},
               {roi::kCpLibraryInformation, D, informationBitmap},
               {roi::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveFileInformation(const char* library, const char* file, const uint8_t* fileNameForm,
                                                  const uint16_t* fileSelection, const uint16_t* fileAttribute,
                                                  const uint8_t* libraryIsPattern, const uint8_t* fileIsPattern,
                                                  const uint32_t* informationBitmap, const uint16_t* fileSortOrder,
                                                  const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Pattern flags say whether the library and file names are patterns; the sort order is a 16-bit
  // value.
  return Send(kRoi, roi::kRetrieveFileInformation, dbs::kReplyFormatData, kNoHandles,
              {{roi::kCpLibrary, S, library}, {roi::kCpFile, S, file}, {roi::kCpFileNameForm, B, fileNameForm},
               {roi::kCpFileSelection, W, fileSelection}, {roi::kCpFileAttribute, W, fileAttribute},
               {roi::kCpLibraryIsPattern, B, libraryIsPattern}, {roi::kCpFileIsPattern, B, fileIsPattern},
               {roi::kCpFileInformation, D, informationBitmap}, {roi::kCpFileSortOrder, W, fileSortOrder},
               {roi::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveFileMemberInformation(const char* library, const char* file,
                                                        const uint8_t* fileNameForm, const char* member,
                                                        const uint8_t* libraryIsPattern, const uint8_t* fileIsPattern,
                                                        const uint8_t* memberIsPattern,
                                                        const uint32_t* informationBitmap,
                                                        const uint8_t* translateIndicator,
                                                        uint32_t* lpdwCorrelation) {
  // Member retrieval adds the member name and its own pattern flag to the library and file
  // selection.
  return Send(kRoi, roi::kRetrieveMemberInformation, dbs::kReplyFormatData, kNoHandles,
              {{roi::kCpLibrary, S, library}, {roi::kCpFile, S, file}, {roi::kCpFileNameForm, B, fileNameForm},
               {roi::kCpMember, S, member}, {roi::kCpLibraryIsPattern, B, libraryIsPattern},
               {roi::kCpFileIsPattern, B, fileIsPattern}, {roi::kCpMemberIsPattern, B, memberIsPattern},
               {roi::kCpMemberInformation, D, informationBitmap},
               {roi::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveRecordFormatInformation(const char* library, const char* file,
                                                          const uint8_t* fileNameForm, const char* recordFormat,
                                                          const uint8_t* libraryIsPattern,
                                                          const uint8_t* fileIsPattern,
                                                          const uint8_t* recordFormatIsPattern,
                                                          const uint32_t* informationBitmap,
                                                          const uint8_t* translateIndicator,
                                                          uint32_t* lpdwCorrelation) {
  // Record-format retrieval: the format name can be a pattern, like the library and file.
  return Send(kRoi, roi::kRetrieveRecordFormatInformation, dbs::kReplyFormatData, kNoHandles,
              {{roi::kCpLibrary, S, library}, {roi::kCpFile, S, file}, {roi::kCpFileNameForm, B, fileNameForm},
               {roi::kCpRecordFormat, S, recordFormat}, {roi::kCpLibraryIsPattern, B, libraryIsPattern},
               {roi::kCpFileIsPattern, B, fileIsPattern}, {roi::kCpRecordFormatIsPattern, B, recordFormatIsPattern},
               {roi::kCpRecordFormatInformation, D, informationBitmap},
               {roi::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveFieldInformation(const char* library, const char* file,
                                                   const uint8_t* fileNameForm, const char* field,
                                                   const uint8_t* fieldIsPattern, const uint8_t* libraryIsPattern,
                                                   const uint8_t* fileIsPattern, const uint32_t* informationBitmap,
                                                   const uint16_t* fieldSortOrder, const uint8_t* translateIndicator,
                                                   uint32_t* lpdwCorrelation) {
  // The field pattern flag comes before the library and file flags here, which only affects their
  // order in the frame.
  return Send(kRoi, roi::kRetrieveFieldInformation, dbs::kReplyFormatData, kNoHandles,
              {{roi::kCpLibrary, S, library}, {roi::kCpFile, S, file}, {roi::kCpFileNameForm, B, fileNameForm},
               {roi::kCpField, S, field}, {roi::kCpFieldIsPattern, B, fieldIsPattern},
               {roi::kCpLibraryIsPattern, B, libraryIsPattern}, {roi::kCpFileIsPattern, B, fileIsPattern},
               {roi::kCpFieldInformation, D, informationBitmap}, {roi::kCpFieldSortOrder, W, fieldSortOrder},
               {roi::kCpTranslateIndicator, B, translateIndicator}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_CreateNewRPB(const RoiRpbBlock* block, uint32_t* lpdwCorrelation) {
  // Unlike the SQL and native-database RPBs, this one is created with no handles.
  return SendBlock(kRoi, roi::kCreateRpb, dbs::kReplyMessages, kNoHandles, kRoiRpbSlots, block, lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_DeleteRPB(const uint8_t* translateIndicator, uint32_t* lpdwCorrelation) {
  // Removes the object-information RPB with a header plus translate indicator and a reply with no
  // items.
  return Send(kRoi, roi::kDeleteRpb, dbs::kReplyNoItems, kNoHandles,
              {{roi::kCpTranslateIndicator, B, translateIndicator}}, lpdwCorrelation);
}

}  // namespace engine
