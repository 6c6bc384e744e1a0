// CDBSStream: the stream that serves a conversation through the host
// database server. It turns each transfer request into requests of the
// server's three families (made through its CDBServer), and the replies
// into field descriptions and records: a SELECT runs as a stream fetch, an
// EXTRACT as object-information requests whose rows get their qualifiers,
// a REPLACE prepares an INSERT and sends each record, OPTIONS become server
// attributes.
//
// Each reply is gathered whole before it is read (up to kMaxReplyLength),
// so rows, indicator areas and parameters that arrive in several receives
// are read from one checked buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/request_language.h"
#include "dbserver/cdbserver.h"
#include "dbserver/reply.h"
#include "streams/text_tables.h"
#include "streams/transfer_stream.h"

namespace engine {

inline constexpr uint32_t kMaxReplyLength = 16u << 20;
// Information bitmap of the member listing (EXTRACT level 3, and the new
// file's member on the REPLACE path that creates one).
inline constexpr uint32_t kMemberBitmap = 0x30000000;

class CDBSStream : public CTransferStream {
 public:
  CDBSStream(platform::HWND owner, bool socketLink);
  // Over a given server object (tests drive the stream over a recording link).
  CDBSStream(platform::HWND owner, bool socketLink, std::unique_ptr<CDBServer> server);
  ~CDBSStream() override;

  uint32_t CloseRequest() override;
  int AllocateBuffers() override;
  int Deallocate() override;
  void Process() override;

 private:
  // Requests.
  void StartRequest();
  bool SetUpConversation();
  void StartSelect();
  void StartExtract();
  void StartReplace();
  void StartOptions();
  void NextFieldDescription();
  void NextRecord();
  void AbandonReplace();
  void PrepareReplace(tfreq::ReplaceSettings& r);
  std::vector<bool> NullsOfFramedRecord() const;
  void SendRecord();

  // EXTRACT.
  bool ExtractOneLevel(uint8_t level);
  bool ExtractColumns();
  void AddQualifier(std::vector<uint8_t>& row) const;
  std::vector<uint8_t> HostText(const std::string& text) const;

  // REPLACE.
  bool CreateDataFileAndMember(const tfreq::ReplaceSettings& r);
  bool CreateSourceFile(tfreq::ReplaceSettings& r);
  bool ResolveAllFields(tfreq::ReplaceSettings& r, bool lastFieldOnly);
  bool PrepareInsert(const tfreq::ReplaceSettings& r);
  void FailRequest(const std::string& text);

  // Replies.
  bool Expect(uint32_t sendResult, uint8_t serverType);
  bool Receive(uint8_t serverType);
  uint32_t ReadWholeReply(uint8_t serverType);
  bool TakeReply();
  void ProcessData();
  void ErrorProcessing();
  std::string WorkstationText(const dbs::MessageText& text) const;
  bool FetchNextBlock();

  void ClearRequestState();
  const tfreq::ObjectEntry* CurrentObject() const { return m_objects.current(); }

  bool m_socketLink;
  std::unique_ptr<CDBServer> m_server;
  std::vector<uint8_t> m_reply;  // the reply being processed, whole
  dbs::Reply m_current;
  std::vector<dbs::FieldEntry> m_fields;
  engine::TextTables m_texts;  // of the current request, by the fields' CCSIDs
  uint32_t m_replyReturnCode = 0;  // 704: end of data
  std::string m_messageId;
  std::string m_firstLevel;
  std::string m_secondLevel;
  uint16_t m_fieldPosition = 0;

  // Rows of the current block.
  std::vector<uint8_t> m_rows;
  std::vector<uint8_t> m_indicators;
  uint32_t m_rowCount = 0;
  uint32_t m_rowsConsumed = 0;
  uint16_t m_rowLength = 0;       // as delivered (EXTRACT qualifiers included)
  uint16_t m_blockRowSize = 0;    // as received
  uint16_t m_blockColumns = 0;
  uint16_t m_indicatorSize = 0;
  bool m_haveBlock = false;

  tfreq::ExtractRequest m_extract;
  tfreq::ObjectTable m_objects;
  uint32_t m_requestCorrelation = 0;
  uint32_t m_fetchCorrelation = 0;
  uint32_t m_repliesCounted = 0;
  uint16_t m_qualifierLength = 0;
  // Set once the host accepted the INSERT of the current REPLACE: records
  // are sent only then, never under a statement the host refused or left
  // over from an earlier request of the session.
  bool m_insertPrepared = false;
  bool m_replaceOpen = false;  // a REPLACE's unit of work is open on the host
};

}  // namespace engine
