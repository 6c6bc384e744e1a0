// CLink: the engine's connection to one host system for the database
// server's datastream. It hides whether the system is reached over socket
// sessions of the router's socket library or over an APPC conversation of
// its APPC library, signs on per server type, and delivers reply bytes with
// the framing of the link kind (see README.md, "Links").
//
// The operations are virtual so that a CDBServer can be driven over a link
// that records frames (frame-level tests) as well as over the router.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace engine {

using YieldCallback = void (*)();

class CLink {
 public:
  static constexpr uint32_t kOk = 0;
  static constexpr uint32_t kNotConnected = 0x90002;
  static constexpr uint32_t kFailed = 0xFFFFFFFF;

  // What-received codes of Receive.
  static constexpr uint8_t kNothingYet = 99;
  static constexpr uint8_t kMoreToCome = 2;
  static constexpr uint8_t kCompleteMoreReady = 1;
  static constexpr uint8_t kComplete = 6;

  CLink() = default;
  explicit CLink(uint32_t dwLinkType) : m_dwLinkType(dwLinkType) {}
  virtual ~CLink() = default;  // does not disconnect: the owner decides
  CLink(const CLink&) = delete;
  CLink& operator=(const CLink&) = delete;

  static bool IsSocketLinkType(uint32_t linkType) { return linkType == 15 || linkType == 16; }

  virtual uint32_t GetLinkType(char* lpSystem, uint32_t* lpLinkType);
  virtual uint32_t Connect(platform::HWND hWnd, char* lpszSystem, uint32_t* lpdwConvId, uint32_t* lpdwSession);
  // The router's reason for the last failed Connect, naming the system;
  // empty when the router showed it to the user itself.
  const std::string& ConnectFailure() const { return m_connectFailure; }
  virtual uint32_t SignOn(const char* lpszSystem, uint8_t bSrvType, uint32_t* lpSesId);
  virtual uint32_t Disconnect();
  virtual uint32_t SendData(uint32_t dwConvId, uint32_t dwLen, const uint8_t* lpDataBuffer);
  virtual uint32_t Receive(uint32_t dwSession, uint8_t* lpBuffer, uint32_t* lpdwLength, void* lpReserved,
                           uint8_t* lpbWhatReceived);
  // Host-form text for a request parameter (router translation table 1):
  // n characters from source to target; false when the router cannot.
  virtual bool TextToHost(const char* source, uint8_t* target, uint32_t n);
  // Workstation-form text (router translation table 2), same contract.
  virtual bool TextFromHost(const uint8_t* source, char* target, uint32_t n);

  void SetYieldCallback(YieldCallback callback) { m_lpfnYield = callback; }
  uint32_t BytesStillToRead() const { return m_dwBytesToRead; }

 protected:
  bool IsSocketLink() const { return IsSocketLinkType(m_dwLinkType); }
  void Yield() const;

  platform::HWND m_hWnd = nullptr;
  uint8_t m_bRequestToSend = 0;
  uint32_t m_dwLinkType = 0;
  uint32_t m_dwConvId = 0;
  std::string m_connectFailure;
  uint32_t m_dwSession5 = 0;
  uint32_t m_dwSession6 = 0;
  uint32_t m_dwSession7 = 0;
  YieldCallback m_lpfnYield = nullptr;
  uint32_t m_dwBytesToRead = 0;

 private:
  uint32_t RtrReceive(uint32_t session, uint8_t* buffer, uint32_t* length, uint8_t* whatReceived);
  uint32_t APPCReceive(uint8_t* buffer, uint32_t* length, void* reserved, uint8_t* whatReceived);
  uint32_t WaitingReceive(uint32_t session, uint8_t* target, uint32_t count, uint32_t* received);
  uint32_t ReceiveImmediate(uint8_t* target, uint32_t count, void* reserved, uint8_t* whatReceived,
                            uint32_t* received);
  uint8_t CompletionCode(uint32_t session);
  uint32_t* SessionSlot(uint8_t serverType);
};

}  // namespace engine
