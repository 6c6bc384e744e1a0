// CDBServer: the engine's client of the host database server. It builds
// the request frames of the three request families (SQL, native database,
// object information), numbers them with correlation ids, signs each family
// on when a socket link needs it, and hands replies up piece by piece;
// CDBSStream interprets them.
//
// Request operations share one contract: arguments are pointers in the
// order of the operation's parameter table, a null pointer leaves that
// parameter out, strings are zero-terminated, numbers are in host order;
// the last argument receives the correlation id of the frame. Result 0 when
// the frame went to the link, kFailed when the family's sign-on or the send
// failed or the frame would not fit the request buffer (nothing is sent
// then). Operations the server never needed exist and send nothing.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "dbserver/datastream.h"
#include "dbserver/request_frame.h"
#include "links/clink.h"

namespace engine {

class CDBServer {
 public:
  static constexpr uint32_t kOk = 0;
  static constexpr uint32_t kConnectFailed = 0x90002;
  static constexpr uint32_t kNoMemory = 3;
  static constexpr uint32_t kFailed = 0xFFFFFFFF;

  // Blocks of optional parameters: one pointer per slot, null leaves it out.
  using SqlRpbBlock = std::array<const void*, 17>;
  using NdbRpbBlock = std::array<const void*, 16>;
  using RoiRpbBlock = std::array<const void*, 41>;  // slot 8 (index 7) is not used
  using ServerAttributes = std::array<const void*, 15>;

  CDBServer();
  // Over a given link (tests drive the object over a link that records frames).
  explicit CDBServer(std::unique_ptr<CLink> link);
  virtual ~CDBServer();
  CDBServer(const CDBServer&) = delete;
  CDBServer& operator=(const CDBServer&) = delete;

  // Connection.
  uint32_t m_Connect(platform::HWND hWnd, uint32_t* lpdwConnId, char* lpszSystem);
  uint32_t m_Disconnect(uint32_t* lpdwConnId);
  uint32_t m_ReturnRequestedData(uint8_t bSrvType, uint8_t* lpBuffer, uint32_t* lpdwLength, void* lpReserved,
                                 uint8_t* lpbWhatReceived);
  uint32_t m_ReturnUnexpectedData(uint8_t, uint8_t*, uint32_t*, void*, uint8_t*) { return 0; }
  void m_SetYieldCallback(YieldCallback callback);

  bool IsConnected() const { return m_bConnected != 0; }
  uint32_t LinkType() const { return m_dwLinkType; }
  uint32_t CorrelationCounter() const { return m_dwCorrelation; }
  // Tests start the counter near its wrap-around.
  void SetCorrelationCounter(uint32_t value) { m_dwCorrelation = value; }
  // Translations of the link (router tables 1 and 2).
  bool TextToHost(const char* source, uint8_t* target, uint32_t n) { return m_link->TextToHost(source, target, n); }
  // Why m_Connect failed, in the router's words (see CLink::ConnectFailure).
  const std::string& ConnectFailure() const { return m_link->ConnectFailure(); }
  bool TextFromHost(const uint8_t* source, char* target, uint32_t n) {
    return m_link->TextFromHost(source, target, n);
  }

  // SQL requests.
  uint32_t m_SQL_Prepare(const char* statementName, const char* statementText, const uint16_t* statementType,
                         const char* cursorName, const uint8_t* prepareOption, const char* packageName,
                         const char* packageLibrary, const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_SQL_Describe(const char* statementName, const char* cursorName, const uint8_t* describeOption,
                          const char* packageName, const char* packageLibrary, const uint8_t* translateIndicator,
                          uint32_t* lpdwCorrelation);
  uint32_t m_SQL_DescribeParameterMarker(const char* statementName, const char* packageName,
                                         const char* packageLibrary, const uint8_t* translateIndicator,
                                         uint32_t* lpdwCorrelation);
  uint32_t m_SQL_PrepareAndDescribe(const char* statementName, const char* statementText,
                                    const uint16_t* statementType, const void* unused, const uint8_t* prepareOption,
                                    const uint8_t* describeOption, const char* packageName,
                                    const char* packageLibrary, const uint8_t* translateIndicator,
                                    uint32_t* lpdwCorrelation);
  uint32_t m_SQL_Execute(const char* statementName, const uint8_t* parameterData, const uint16_t* rowCount,
                         const char* packageName, const char* packageLibrary, const uint8_t* translateIndicator,
                         uint32_t* lpdwCorrelation);
  uint32_t m_SQL_Close(const char* cursorName, const uint8_t* reuseIndicator, const uint8_t* translateIndicator,
                       uint32_t* lpdwCorrelation);
  uint32_t m_SQL_StreamFetch(const uint32_t* replyBitmap, const char* statementText, const uint16_t* statementType,
                             const char* statementName, const char* packageName, const char* packageLibrary,
                             const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_SQL_CreateNewRPB(const SqlRpbBlock* block, uint32_t* lpdwCorrelation);
  uint32_t m_SQL_DeleteRPB(const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_SQL_ChangeDescriptor(const uint8_t* descriptor, const uint8_t* translateIndicator,
                                  uint32_t* lpdwCorrelation);
  uint32_t m_SQL_SetServerAttributes(const ServerAttributes* attributes, uint32_t* lpdwCorrelation);
  uint32_t m_SQL_EndCommunication(uint32_t* lpdwCorrelation);

  // SQL requests the stream never needed: they make sure of the SQL session
  // and send nothing.
  uint32_t m_SQL_OpenDescribe(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_ExecuteImmediate(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  // Commitment control: end the session's unit of work, keeping (commit)
  // or undoing (rollback) its changes. The host keeps a session's changes
  // in a unit of work from its first commit or rollback on.
  uint32_t m_SQL_Commit(uint32_t* lpdwCorrelation);
  uint32_t m_SQL_Rollback(uint32_t* lpdwCorrelation);
  uint32_t m_SQL_Connect(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_Fetch(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_PrepareAndExecute(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_OpenDescribeFetch(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_CreatePackage(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_ClearPackage(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_DeletePackage(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_ExecuteOrOpenDescribe(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_EndStreamFetch(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_CreateRPBBasedOnExisting(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_ChangeRPB(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_ResetRPB(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_DeleteDescriptor(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_SendResultSet(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }
  uint32_t m_SQL_DeleteResultSet(uint32_t* lpdwCorrelation) { return EnsureSession(kSql); }

  // Native-database requests.
  uint32_t m_NDB_CreateSourcePF(const char* library, const char* file, const char* member,
                                const uint8_t* translateIndicator, const uint16_t* recordLength,
                                const uint16_t* fileCcsid, const char* publicAuthority, const char* fileText,
                                const char* memberText, uint32_t* lpdwCorrelation);
  uint32_t m_NDB_CreateDBFile(const char* library, const char* file, const uint8_t* translateIndicator,
                              const char* member, const char* memberText, const char* publicAuthority,
                              const char* fileText, const char* referenceFile, const char* referenceLibrary,
                              const uint8_t* selectionIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_NDB_AddDBFileMember(const char* library, const char* file, const char* member,
                                 const uint8_t* translateIndicator, const char* memberText,
                                 uint32_t* lpdwCorrelation);
  uint32_t m_NDB_ClearDBFileMember(const char* library, const char* file, const char* member,
                                   const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_NDB_DeleteDBFileMember(const char* library, const char* file, const char* member,
                                    const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_NDB_OverrideDBFile(const char* library, const char* file, const char* member, const char* toFile,
                                const char* toLibrary, const char* toMember, const uint8_t* translateIndicator,
                                uint32_t* lpdwCorrelation);
  uint32_t m_NDB_DeleteOverrideDBFile(const char* file, const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_NDB_CreateNewRPB(const NdbRpbBlock* block, uint32_t* lpdwCorrelation);
  uint32_t m_NDB_DeleteRPB(const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);

  // Native-database requests never needed: nothing is sent.
  uint32_t m_NDB_CreateSaveFile(uint32_t*) { return 0; }
  uint32_t m_NDB_ClearSaveFile(uint32_t*) { return 0; }
  uint32_t m_NDB_DeleteFile(uint32_t*) { return 0; }
  uint32_t m_NDB_ReadFromSaveFile(uint32_t*) { return 0; }
  uint32_t m_NDB_WriteToSaveFile(uint32_t*) { return 0; }
  uint32_t m_NDB_AddLibraryList(uint32_t*) { return 0; }
  uint32_t m_NDB_CreateRPBBasedOnExisting(uint32_t*) { return 0; }
  uint32_t m_NDB_ChangeRPB(uint32_t*) { return 0; }
  uint32_t m_NDB_ResetRPB(uint32_t*) { return 0; }
  uint32_t m_NDB_SendResultSet(uint32_t*) { return 0; }
  uint32_t m_NDB_DeleteResultSet(uint32_t*) { return 0; }
  uint32_t m_NDB_SetServerAttributes(uint32_t*) { return 0; }
  uint32_t m_NDB_EndCommunication(uint32_t*) { return 0; }

  // Object-information requests. The "is pattern" bytes tell whether a
  // name is a search pattern (0xF0: the name as it is).
  uint32_t m_ROI_RetrieveLibraryList(const char* library, const uint8_t* libraryIsPattern,
                                     const uint32_t* informationBitmap, const uint8_t* translateIndicator,
                                     uint32_t* lpdwCorrelation);
  uint32_t m_ROI_RetrieveFileInformation(const char* library, const char* file, const uint8_t* fileNameForm,
                                         const uint16_t* fileSelection, const uint16_t* fileAttribute,
                                         const uint8_t* libraryIsPattern, const uint8_t* fileIsPattern,
                                         const uint32_t* informationBitmap, const uint16_t* fileSortOrder,
                                         const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_ROI_RetrieveFileMemberInformation(const char* library, const char* file, const uint8_t* fileNameForm,
                                               const char* member, const uint8_t* libraryIsPattern,
                                               const uint8_t* fileIsPattern, const uint8_t* memberIsPattern,
                                               const uint32_t* informationBitmap,
                                               const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_ROI_RetrieveRecordFormatInformation(const char* library, const char* file,
                                                 const uint8_t* fileNameForm, const char* recordFormat,
                                                 const uint8_t* libraryIsPattern, const uint8_t* fileIsPattern,
                                                 const uint8_t* recordFormatIsPattern,
                                                 const uint32_t* informationBitmap,
                                                 const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_ROI_RetrieveFieldInformation(const char* library, const char* file, const uint8_t* fileNameForm,
                                          const char* field, const uint8_t* fieldIsPattern,
                                          const uint8_t* libraryIsPattern, const uint8_t* fileIsPattern,
                                          const uint32_t* informationBitmap, const uint16_t* fieldSortOrder,
                                          const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);
  uint32_t m_ROI_CreateNewRPB(const RoiRpbBlock* block, uint32_t* lpdwCorrelation);
  uint32_t m_ROI_DeleteRPB(const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);

  // Object-information requests never needed: nothing is sent.
  uint32_t m_ROI_RetrieveRelationalDBInformation(uint32_t*) { return 0; }
  uint32_t m_ROI_RetrieveSQLPackageInformation(uint32_t*) { return 0; }
  uint32_t m_ROI_RetrieveSQLPackageStatementInformation(uint32_t*) { return 0; }
  uint32_t m_ROI_RetrieveIndexInformation(uint32_t*) { return 0; }
  uint32_t m_ROI_RetrieveSpecialColumnInformation(uint32_t*) { return 0; }
  uint32_t m_ROI_CreateRPBBasedOnExisting(uint32_t*) { return 0; }
  uint32_t m_ROI_ChangeRPB(uint32_t*) { return 0; }
  uint32_t m_ROI_ResetRPB(uint32_t*) { return 0; }
  uint32_t m_ROI_SendResultSet(uint32_t*) { return 0; }
  uint32_t m_ROI_DeleteResultSet(uint32_t*) { return 0; }
  uint32_t m_ROI_SetServerAttributes(uint32_t*) { return 0; }
  uint32_t m_ROI_EndCommunication(uint32_t*) { return 0; }

 private:
  struct Family {
    uint16_t serverId;
    uint8_t serverType;
  };
  static constexpr Family kSql{dbs::kServerSql, dbs::kServerTypeSql};
  static constexpr Family kNdb{dbs::kServerNdb, dbs::kServerTypeNdb};
  static constexpr Family kRoi{dbs::kServerRoi, dbs::kServerTypeRoi};

  uint32_t* SessionSlot(uint8_t serverType);
  uint32_t EnsureSession(const Family& family);
  uint32_t NextCorrelation();
  uint32_t Send(const Family& family, uint16_t requestId, uint32_t bitmap, const dbs::Handles& handles,
                std::initializer_list<dbs::Param> params, uint32_t* lpdwCorrelation);
  template <std::size_t N>
  uint32_t SendBlock(const Family& family, uint16_t requestId, uint32_t bitmap, const dbs::Handles& handles,
                     const std::array<dbs::SlotSpec, N>& slots, const std::array<const void*, N>* block,
                     uint32_t* lpdwCorrelation);
  std::optional<dbs::RequestFrame> BeginFrame(const Family& family, uint16_t requestId, uint32_t bitmap,
                                              const dbs::Handles& handles, uint32_t* lpdwCorrelation);
  uint32_t SendFrame(const Family& family, dbs::RequestFrame& frame);
  // Clearing and removing a member carry the same parameters.
  uint32_t SendMemberRequest(uint16_t requestId, const char* library, const char* file, const char* member,
                             const uint8_t* translateIndicator, uint32_t* lpdwCorrelation);

  uint32_t m_dwLinkType = 0;
  uint8_t m_bConnected = 0;
  platform::HWND m_hWnd = nullptr;
  std::vector<uint8_t> m_requestBuffer;  // obtained by the first m_Connect
  char m_szSystem[10] = {};
  uint8_t m_ccsid[2] = {0x01, 0xB5};
  uint32_t m_dwCorrelation = 1;
  YieldCallback m_lpfnYield = nullptr;
  uint32_t m_dwConvId = 0;
  uint32_t m_dwSqlSession = 0;
  uint32_t m_dwRoiSession = 0;
  uint32_t m_dwNdbSession = 0;
  std::unique_ptr<CLink> m_link;
  std::vector<uint8_t> m_receiveBuffer;
};

}  // namespace engine
