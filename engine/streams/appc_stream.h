// CAppcStream: the classic stream. It serves a conversation through the
// host transfer server over an APPC conversation: a start-up exchange that
// tells the server's level, the request text sent unchanged (in host
// code), then field descriptions and compressed records read from the
// server's data stream, or records packed into data messages to send.
// Fields are converted between host and workstation form as the
// conversion code asks.
#pragma once

#include <cstdint>
#include <vector>

#include "links/host_wait.h"
#include "protocols/classic_transfer.h"
#include "streams/text_tables.h"
#include "streams/transfer_stream.h"

// The server level from which records carry indicator bytes and OPTIONS
// and framed records are understood.
using classicwire::kIndicatorServerLevel;
// Sizes of the stream's buffers: one data-stream message, and one record
// in host form (4096 bytes of fields, up to 255 indicator bytes, and one
// control run of slack while decompressing).
inline constexpr std::size_t kDataBufferSize = classicwire::kMaxMessage;
inline constexpr std::size_t kMaxRecordData = classicwire::kMaxRecordBytes;
inline constexpr std::size_t kRecordWorkSize = kMaxRecordData + 255 + classicwire::kMaxRun;
// Data messages to send are cut before they pass this many bytes.
inline constexpr uint16_t kSendMessageLimit = classicwire::kMaxSendMessage;

class CAppcStream : public CTransferStream {
 public:
  explicit CAppcStream(platform::HWND owner);
  ~CAppcStream() override;

  uint32_t CloseRequest() override;
  int AllocateBuffers() override;
  int Deallocate() override;
  void Process() override;

  // One field as its description said.
  struct FieldNode {
    uint8_t type = 0;
    uint8_t lengthLow = 0;
    uint8_t lengthHigh = 0;  // decimal positions for types other than 0 and 2
    uint8_t digits = 0;
    uint8_t flags = 0;       // 0x80 null-capable, 0x40 varying length
    uint32_t length() const;  // bytes in the host record
    bool varying() const { return (flags & TF_FLAG_VARYING) != 0; }
  };

 private:
  // Operations of the stream (see appc_stream.cpp).
  void StartRequest();
  bool Allocate();
  bool SendStartUp();
  bool SendTransferRequest();
  void HandleReply();
  void HandleReplaceReply();
  void BeginResult(int32_t fieldCount, uint32_t hostRecordLength);
  bool PrepareToReceive();
  bool GetNextDataBuffer();
  uint32_t ReceiveImmediate(std::size_t offset);
  uint32_t ReceiveSettled(const char* what);
  bool TimedOut(engine::HostDeadline& deadline, const char* what);
  void ReceivePartnerMessage();
  void FormatError();
  bool SendDataBuffer();
  void GetField();
  void RetrieveRecords();
  void SendRecords();
  uint32_t EndRequest(bool awaitVerdict);
  uint32_t AwaitReplaceStored();

  // Data-stream reading.
  bool TakeBytes(uint8_t* target, std::size_t count);
  bool ReadDescription(uint8_t* name, std::size_t* nameLength);
  bool ReadRemainingDescriptions();
  bool Decompress();
  uint32_t IndicatorCount() const;
  bool ConversionCodeOk() const;

  // Field conversions.
  uint32_t ConvertReceived(uint8_t* record, std::size_t* length);
  uint32_t ConvertToSend(uint8_t* record, std::size_t length);
  std::size_t BuildHostRecord(const uint8_t* record, std::size_t length);
  std::size_t RecordLengthToSend(bool framed) const;

  int32_t m_noMoreBuffers = 0;
  int32_t m_requestActive = 0;
  int32_t m_descriptionsPending = 0;
  uint8_t m_whatReceived = 0;
  uint8_t m_requestToSend = 0;
  uint8_t m_sendErrorResult = 0;
  uint16_t m_serverLevel = 0;
  std::vector<uint8_t> m_dataBuffer;
  std::vector<uint8_t> m_recordWork;
  std::vector<FieldNode> m_fields;
  engine::TextTables m_texts;  // of the current result, by the router's host CCSID
  uint16_t m_bufferPosition = 0;
  uint16_t m_bufferLength = 0;
  int32_t m_fieldCount = 0;
  int32_t m_descriptionsRead = 0;
  uint32_t m_hostRecordLength = 0;
  uint32_t m_workstationRecordLength = 0;
  uint32_t m_decompressedBytes = 0;
  uint16_t m_receivedLength = 0;
  bool m_waitTimedOut = false;  // a wait on this conversation ran out of time
};
