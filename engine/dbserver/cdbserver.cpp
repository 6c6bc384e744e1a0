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

constexpr ParamKind S = ParamKind::String;
constexpr ParamKind B = ParamKind::Byte;
constexpr ParamKind W = ParamKind::U16;
constexpr ParamKind D = ParamKind::U32;
constexpr ParamKind E = ParamKind::EbcdicText;

// Reply bitmaps, first wire byte most significant.
constexpr uint32_t kReplyMessages = 0xF0000000;         // reply, message id, both texts
constexpr uint32_t kReplyMessagesFormat = 0xF8000000;   // ... and the data format
constexpr uint32_t kReplyMessagesMarkers = 0xF0800000;  // ... and the parameter marker format
constexpr uint32_t kReplyFormatData = 0x8C000000;       // reply, data format, result data
constexpr uint32_t kReplyNoItems = 0x81000000;          // a reply the engine reads nothing from
constexpr uint32_t kNoReply = 0;

constexpr Handles kNoHandles{};
constexpr Handles kHandles1{1, 1, 0, 1, 0};
constexpr Handles kHandles2{2, 2, 0, 2, 0};

constexpr std::array<SlotSpec, 17> kSqlRpbSlots{{
    {0x3801, S}, {0x3804, S}, {0x3805, B}, {0x3806, S}, {0x3807, S}, {0x3808, B}, {0x3809, B}, {0x380A, B},
    {0x380B, S}, {0x380C, D}, {0x380D, W}, {0x380E, ParamKind::ScrollOption}, {0x380F, B}, {0x3810, B},
    {0x3812, W}, {0x3813, W}, {0x3814, W},
}};

constexpr std::array<SlotSpec, 16> kNdbRpbSlots{{
    {0x3801, S}, {0x3802, S}, {0x3803, S}, {0x3805, B}, {0x3806, W}, {0x3807, W}, {0x3808, E}, {0x3809, S},
    {0x380A, S}, {0x380B, S}, {0x380C, S}, {0x380D, S}, {0x380E, S}, {0x380F, S}, {0x3810, S}, {0x3811, B},
}};

constexpr SlotSpec kUnusedSlot{0, B};
constexpr std::array<SlotSpec, 41> kRoiRpbSlots{{
    {0x3801, S}, {0x3802, S}, {0x3803, S}, {0x3804, S}, {0x3805, B}, {0x3806, S}, {0x3807, W}, kUnusedSlot,
    {0x3809, W}, {0x380A, W}, {0x380B, S}, {0x380C, S}, {0x380D, W}, {0x380E, S}, {0x3810, S}, {0x3811, S},
    {0x3813, S}, {0x3814, B}, {0x3815, S}, {0x3816, B}, {0x3817, B}, {0x3819, B}, {0x381A, B}, {0x381B, B},
    {0x381C, B}, {0x381D, D}, {0x381E, D}, {0x381F, D}, {0x3820, D}, {0x3821, D}, {0x3822, D}, {0x3823, D},
    {0x3824, D}, {0x3825, D}, {0x3828, D}, {0x382A, B}, {0x382B, B}, {0x382C, B}, {0x382D, W}, {0x382E, W},
    {0x382F, W},
}};

constexpr std::array<SlotSpec, 15> kAttributeSlots{{
    {0x3801, ParamKind::Ccsid}, {0x3802, ParamKind::CcsidAnd4}, {0x3803, ParamKind::CcsidAnd10}, {0x3804, W},
    {0x3805, B}, {0x3806, W}, {0x3807, W}, {0x3808, W}, {0x3809, W}, {0x380A, W}, {0x380B, W}, {0x380C, W},
    {0x380D, W}, {0x380E, W}, {0x380F, ParamKind::PlainText},
}};

}  // namespace

CDBServer::CDBServer() : CDBServer(std::make_unique<CLink>()) {}

CDBServer::CDBServer(std::unique_ptr<CLink> link)
    : m_link(std::move(link)), m_receiveBuffer(dbs::kBufferSize) {}

CDBServer::~CDBServer() {
  if (m_dwConvId || m_dwSqlSession || m_dwRoiSession || m_dwNdbSession) {
    m_link->Disconnect();
    m_dwConvId = m_dwSqlSession = m_dwRoiSession = m_dwNdbSession = 0;
  }
}

uint32_t CDBServer::m_Connect(platform::HWND hWnd, uint32_t* lpdwConnId, char* lpszSystem) {
  // The APPC interface is bound again when it could not be at the engine's
  // load (the router may have been installed since); the socket interface
  // is started once per process before its first use.
  CQ32APPC::Instance().Bind();
  CRLSock& sockets = CRLSock::Instance();
  if (sockets.LoadOk() && !sockets.IsStart()) sockets.Startup();
  if (m_bConnected) return kOk;
  m_hWnd = hWnd;
  const uint32_t result = m_link->Connect(hWnd, lpszSystem, &m_dwConvId, &m_dwSqlSession);
  m_dwNdbSession = m_dwRoiSession = m_dwSqlSession;
  if (result != CLink::kOk) return kConnectFailed;
  m_bConnected = 1;
  m_link->GetLinkType(lpszSystem, &m_dwLinkType);
  if (m_requestBuffer.empty()) m_requestBuffer.resize(dbs::kBufferSize);
  // The connect has trimmed the name; longer names than the field are cut.
  std::memset(m_szSystem, 0, sizeof m_szSystem);
  if (lpszSystem) std::strncpy(m_szSystem, lpszSystem, sizeof m_szSystem - 1);
  if (lpdwConnId) *lpdwConnId = CLink::IsSocketLinkType(m_dwLinkType) ? m_dwSqlSession : m_dwConvId;
  return kOk;
}

uint32_t CDBServer::m_Disconnect(uint32_t* lpdwConnId) {
  m_bConnected = 0;
  if (m_link->Disconnect() != CLink::kOk) return kFailed;
  if (lpdwConnId) *lpdwConnId = 0;
  m_dwConvId = m_dwSqlSession = m_dwRoiSession = m_dwNdbSession = 0;
  return kOk;
}

uint32_t* CDBServer::SessionSlot(uint8_t serverType) {
  switch (serverType) {
    case dbs::kServerTypeSql: return &m_dwSqlSession;
    case dbs::kServerTypeRoi: return &m_dwRoiSession;
    default: return &m_dwNdbSession;
  }
}

uint32_t CDBServer::m_ReturnRequestedData(uint8_t bSrvType, uint8_t* lpBuffer, uint32_t* lpdwLength,
                                          void* lpReserved, uint8_t* lpbWhatReceived) {
  const uint32_t session = *SessionSlot(bSrvType);
  return m_link->Receive(session, lpBuffer, lpdwLength, lpReserved, lpbWhatReceived) == CLink::kOk ? kOk
                                                                                                    : kFailed;
}

void CDBServer::m_SetYieldCallback(YieldCallback callback) {
  m_lpfnYield = callback;
  m_link->SetYieldCallback(callback);
  CRLSock::Instance().SetYieldCallback(callback);
}

uint32_t CDBServer::EnsureSession(const Family& family) {
  uint32_t* slot = SessionSlot(family.serverType);
  if (!CLink::IsSocketLinkType(m_dwLinkType) || *slot != 0) return kOk;
  return m_link->SignOn(m_szSystem, family.serverType, slot) == CLink::kOk ? kOk : kFailed;
}

uint32_t CDBServer::NextCorrelation() {
  const uint32_t id = m_dwCorrelation;
  ++m_dwCorrelation;
  if (m_dwCorrelation == 0xFFFFFFFF) m_dwCorrelation = 1;  // never 0, never all ones
  return id;
}

uint32_t CDBServer::SendFrame(const Family& family, dbs::RequestFrame& frame) {
  const uint32_t length = frame.finish();
  if (length == 0) return kFailed;  // too large for the request buffer: nothing is sent
  return m_link->SendData(*SessionSlot(family.serverType), length, m_requestBuffer.data()) == CLink::kOk
             ? kOk
             : kFailed;
}

std::optional<dbs::RequestFrame> CDBServer::BeginFrame(const Family& family, uint16_t requestId, uint32_t bitmap,
                                                      const Handles& handles, uint32_t* lpdwCorrelation) {
  if (EnsureSession(family) != kOk || m_requestBuffer.empty()) return std::nullopt;
  const uint32_t id = NextCorrelation();
  if (lpdwCorrelation) *lpdwCorrelation = id;
  return std::make_optional<dbs::RequestFrame>(
      m_requestBuffer, family.serverId, id, requestId, bitmap, handles,
      [this](const char* s, uint8_t* t, uint32_t n) { return m_link->TextToHost(s, t, n); });
}

uint32_t CDBServer::Send(const Family& family, uint16_t requestId, uint32_t bitmap, const Handles& handles,
                         std::initializer_list<Param> params, uint32_t* lpdwCorrelation) {
  auto frame = BeginFrame(family, requestId, bitmap, handles, lpdwCorrelation);
  if (!frame) return kFailed;
  frame->add(params);
  return SendFrame(family, *frame);
}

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
                                  const uint16_t* statementType, const char* cursorName, const uint8_t* p5,
                                  const char* p6, const char* p7, const uint8_t* p8, uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1800, kReplyMessages, kNoHandles,
              {{0x3806, S, statementName}, {0x380B, S, cursorName}, {0x3807, S, statementText},
               {0x3812, W, statementType}, {0x3808, B, p5}, {0x3804, S, p6}, {0x3801, S, p7}, {0x3805, B, p8}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Describe(const char* statementName, const char* cursorName, const uint8_t* p3,
                                   const char* p4, const char* p5, const uint8_t* p6, uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1801, kReplyMessagesFormat, kNoHandles,
              {{0x3806, S, statementName}, {0x380B, S, cursorName}, {0x380A, B, p3}, {0x3804, S, p4},
               {0x3801, S, p5}, {0x3805, B, p6}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_DescribeParameterMarker(const char* statementName, const char* p2, const char* p3,
                                                  const uint8_t* p4, uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1802, kReplyMessagesMarkers, kHandles1,
              {{0x3806, S, statementName}, {0x3804, S, p2}, {0x3801, S, p3}, {0x3805, B, p4}}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_PrepareAndDescribe(const char* statementName, const char* statementText,
                                             const uint16_t* statementType, const void*, const uint8_t* p5,
                                             const uint8_t* p6, const char* p7, const char* p8, const uint8_t* p9,
                                             uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1803, kReplyMessagesMarkers, kHandles2,
              {{0x3806, S, statementName}, {0x3807, S, statementText}, {0x3812, W, statementType},
               {0x3808, B, p5}, {0x380A, B, p6}, {0x3804, S, p7}, {0x3801, S, p8}, {0x3805, B, p9}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Execute(const char* statementName, const uint8_t* parameterData, const uint16_t* p3,
                                  const char* p4, const char* p5, const uint8_t* p6, uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1805, kReplyMessages, Handles{2, 2, 0, 2, 1},
              {{0x3806, S, statementName}, {0x3811, ParamKind::DataBlock, parameterData}, {0x3814, W, p3},
               {0x3804, S, p4}, {0x3801, S, p5}, {0x3805, B, p6}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Close(const char* cursorName, const uint8_t* p2, const uint8_t* p3,
                                uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x180A, kReplyNoItems, kNoHandles, {{0x380B, S, cursorName}, {0x3810, B, p2}, {0x3805, B, p3}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_StreamFetch(const uint32_t* replyBitmap, const char* statementText,
                                      const uint16_t* statementType, const char* p4, const char* p5,
                                      const char* p6, const uint8_t* p7, uint32_t* lpdwCorrelation) {
  // With a statement text the library and the default collection are not sent.
  const char* library = statementText ? nullptr : p5;
  const char* collection = statementText ? nullptr : p6;
  return Send(kSql, 0x180C, replyBitmap ? *replyBitmap : kNoReply, kNoHandles,
              {{0x3807, S, statementText}, {0x3812, W, statementType}, {0x3806, S, p4}, {0x3804, S, library},
               {0x3801, S, collection}, {0x3805, B, p7}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_CreateNewRPB(const SqlRpbBlock* block, uint32_t* lpdwCorrelation) {
  return SendBlock(kSql, 0x1D00, kReplyMessages, kHandles2, kSqlRpbSlots, block, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_DeleteRPB(const uint8_t* p1, uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1D02, kReplyNoItems, kNoHandles, {{0x3805, B, p1}}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_ChangeDescriptor(const uint8_t* descriptor, const uint8_t* p2,
                                           uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1E00, kNoReply, Handles{2, 2, 0, 0, 1},
              {{0x3801, ParamKind::Descriptor, descriptor}, {0x3805, B, p2}}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_SetServerAttributes(const ServerAttributes* attributes, uint32_t* lpdwCorrelation) {
  return SendBlock(kSql, 0x1F80, kReplyNoItems, kNoHandles, kAttributeSlots, attributes, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Commit(uint32_t* lpdwCorrelation) {
  return Send(kSql, dbs::kRequestCommit, kReplyMessages, kNoHandles, {}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_Rollback(uint32_t* lpdwCorrelation) {
  return Send(kSql, dbs::kRequestRollback, kReplyMessages, kNoHandles, {}, lpdwCorrelation);
}

uint32_t CDBServer::m_SQL_EndCommunication(uint32_t* lpdwCorrelation) {
  return Send(kSql, 0x1FFF, kReplyNoItems, kNoHandles, {}, lpdwCorrelation);
}

// ---- Native database --------------------------------------------------------

uint32_t CDBServer::m_NDB_CreateSourcePF(const char* library, const char* file, const char* member,
                                         const uint8_t* p4, const uint16_t* recordLength, const uint16_t* p6,
                                         const char* publicAuthority, const char* fileText, const char* memberText,
                                         uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1800, kReplyMessages, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x3803, S, member}, {0x3805, B, p4},
               {0x3808, E, publicAuthority}, {0x3806, W, recordLength}, {0x3807, W, p6}, {0x3809, S, fileText},
               {0x380A, S, memberText}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_CreateDBFile(const char* library, const char* file, const uint8_t* p3,
                                       const char* member, const char* memberText, const char* publicAuthority,
                                       const char* fileText, const char* referenceFile,
                                       const char* referenceLibrary, const uint8_t* p10,
                                       uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1801, kReplyMessages, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x3805, B, p3}, {0x3803, S, member},
               {0x380A, S, memberText}, {0x3808, E, publicAuthority}, {0x3809, S, fileText},
               {0x380B, S, referenceFile}, {0x380C, S, referenceLibrary}, {0x3811, B, p10}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_AddDBFileMember(const char* library, const char* file, const char* member,
                                          const uint8_t* p4, const char* memberText, uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1802, kReplyMessages, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x3803, S, member}, {0x3805, B, p4},
               {0x380A, S, memberText}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_ClearDBFileMember(const char* library, const char* file, const char* member,
                                            const uint8_t* p4, uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1803, kReplyMessages, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x3803, S, member}, {0x3805, B, p4}}, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_DeleteDBFileMember(const char* library, const char* file, const char* member,
                                             const uint8_t* p4, uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1804, kReplyMessages, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x3803, S, member}, {0x3805, B, p4}}, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_OverrideDBFile(const char* library, const char* file, const char* member,
                                         const char* toFile, const char* toLibrary, const char* toMember,
                                         const uint8_t* p7, uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1805, kReplyMessages, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x3803, S, member}, {0x3805, B, p7},
               {0x380D, S, toFile}, {0x380E, S, toLibrary}, {0x380F, S, toMember}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_DeleteOverrideDBFile(const char* file, const uint8_t* p2, uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1806, kReplyMessages, kNoHandles, {{0x3802, S, file}, {0x3805, B, p2}}, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_CreateNewRPB(const NdbRpbBlock* block, uint32_t* lpdwCorrelation) {
  return SendBlock(kNdb, 0x1D00, kReplyMessages, kHandles1, kNdbRpbSlots, block, lpdwCorrelation);
}

uint32_t CDBServer::m_NDB_DeleteRPB(const uint8_t* p1, uint32_t* lpdwCorrelation) {
  return Send(kNdb, 0x1D02, kReplyNoItems, kNoHandles, {{0x3805, B, p1}}, lpdwCorrelation);
}

// ---- Object information -----------------------------------------------------

uint32_t CDBServer::m_ROI_RetrieveLibraryList(const char* p1, const uint8_t* p2, const uint32_t* informationBitmap,
                                              const uint8_t* p4, uint32_t* lpdwCorrelation) {
  return Send(kRoi, 0x1800, kReplyFormatData, kNoHandles,
              {{0x3801, S, p1}, {0x3816, B, p2}, {0x381D, D, informationBitmap}, {0x3805, B, p4}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveFileInformation(const char* library, const char* file, const uint8_t* p3,
                                                  const uint16_t* fileSelection, const uint16_t* p5,
                                                  const uint8_t* p6, const uint8_t* p7,
                                                  const uint32_t* informationBitmap, const uint16_t* p9,
                                                  const uint8_t* p10, uint32_t* lpdwCorrelation) {
  return Send(kRoi, 0x1804, kReplyFormatData, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x382A, B, p3}, {0x3809, W, fileSelection},
               {0x380A, W, p5}, {0x3816, B, p6}, {0x3817, B, p7}, {0x3821, D, informationBitmap},
               {0x382D, W, p9}, {0x3805, B, p10}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveFileMemberInformation(const char* library, const char* file, const uint8_t* p3,
                                                        const char* member, const uint8_t* p5, const uint8_t* p6,
                                                        const uint8_t* p7, const uint32_t* informationBitmap,
                                                        const uint8_t* p9, uint32_t* lpdwCorrelation) {
  return Send(kRoi, 0x1805, kReplyFormatData, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x382A, B, p3}, {0x3803, S, member}, {0x3816, B, p5},
               {0x3817, B, p6}, {0x3819, B, p7}, {0x3822, D, informationBitmap}, {0x3805, B, p9}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveRecordFormatInformation(const char* library, const char* file,
                                                          const uint8_t* p3, const char* recordFormat,
                                                          const uint8_t* p5, const uint8_t* p6, const uint8_t* p7,
                                                          const uint32_t* informationBitmap, const uint8_t* p9,
                                                          uint32_t* lpdwCorrelation) {
  return Send(kRoi, 0x1806, kReplyFormatData, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x382A, B, p3}, {0x380B, S, recordFormat},
               {0x3816, B, p5}, {0x3817, B, p6}, {0x381A, B, p7}, {0x3823, D, informationBitmap},
               {0x3805, B, p9}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_RetrieveFieldInformation(const char* library, const char* file, const uint8_t* p3,
                                                   const char* p4, const uint8_t* p5, const uint8_t* p6,
                                                   const uint8_t* p7, const uint32_t* informationBitmap,
                                                   const uint16_t* p9, const uint8_t* p10,
                                                   uint32_t* lpdwCorrelation) {
  return Send(kRoi, 0x1807, kReplyFormatData, kNoHandles,
              {{0x3801, S, library}, {0x3802, S, file}, {0x382A, B, p3}, {0x380C, S, p4}, {0x381B, B, p5},
               {0x3816, B, p6}, {0x3817, B, p7}, {0x3824, D, informationBitmap}, {0x382E, W, p9},
               {0x3805, B, p10}},
              lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_CreateNewRPB(const RoiRpbBlock* block, uint32_t* lpdwCorrelation) {
  return SendBlock(kRoi, 0x1D00, kReplyMessages, kNoHandles, kRoiRpbSlots, block, lpdwCorrelation);
}

uint32_t CDBServer::m_ROI_DeleteRPB(const uint8_t* p1, uint32_t* lpdwCorrelation) {
  return Send(kRoi, 0x1D02, kReplyNoItems, kNoHandles, {{0x3805, B, p1}}, lpdwCorrelation);
}

}  // namespace engine
