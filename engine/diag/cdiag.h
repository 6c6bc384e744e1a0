// CDiag: the engine's connection to the router's diagnostics module. Once
// per process it registers the engine with the module named by the
// registry value "DiagDLL"; a diagnostics monitor can then start and stop
// an API trace by posting the registered message "VLDiagWinMsg" to the
// registering thread, and while that trace runs each call travels as a
// diagnostics record to the monitor's trace automation server.
//
// Every failure leaves the facility off; nothing here reaches the caller
// of EHNTF_STF.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/named_event.h"
#include "platform/remote_messages.h"

// Class id of the trace automation server (the router product's monitor).
inline constexpr const char* kTraceServerClassId = "{5B0F7A52-3C1E-4D8B-9A47-6E2F1C0D8B31}";
inline constexpr const char* kControlMessageName = "VLDiagWinMsg";

// Dispatch ids of the trace automation server.
inline constexpr int32_t kDispOpenTrace = 2;
inline constexpr int32_t kDispWriteRecord = 3;
inline constexpr int32_t kDispCloseTrace = 1;

// Control message wParam values.
inline constexpr platform::WPARAM kControlStartTrace = 1;
inline constexpr platform::WPARAM kControlStopTrace = 2;
inline constexpr platform::WPARAM kControlNothing = 3;

inline constexpr std::size_t kRegistrationSize = 576;
inline constexpr std::size_t kSettingsWords = 9;
inline constexpr uint8_t kComponentCode = 6;
inline constexpr std::size_t kModulePathSize = 260;

// Offsets of the registration record.
namespace registration {
inline constexpr std::size_t kThreadId = 0;
inline constexpr std::size_t kComponent = 4;
inline constexpr std::size_t kEventName = 5;
inline constexpr std::size_t kEventNameSize = 50;
inline constexpr std::size_t kInstallationKey = 55;
inline constexpr std::size_t kDiagUi = 315;
}  // namespace registration

// The diagnostics record: header, the record table, entry and exit blocks.
inline constexpr std::size_t kDiagRecordSize = 8648;
inline constexpr std::size_t kRecordTableOffset = 8;
inline constexpr std::size_t kRecordEntryOffset = 264;
inline constexpr std::size_t kRecordExitOffset = 4456;
inline constexpr uint32_t kRecordVersion = 1;
inline constexpr uint32_t kRecordKind = 0x80000200;
using DiagRecord = std::array<uint8_t, kDiagRecordSize>;

// Entry points of the diagnostics module.
using EnterDiagnosticProc = int32_t (*)(uint8_t* registration, uint32_t* settings);
using LeaveDiagnosticProc = int32_t (*)(uint8_t* registration);
using GetTraceFileNameProc = int32_t (*)(uint8_t* registration, char* buffer);
using GetDumpFileNameProc = int32_t (*)(uint8_t* registration, char* buffer);

class CDiag {
 public:
  // What the message pump does with a message.
  enum class MessageAction { kDispatch, kHandled, kEndPump };

  CDiag();
  ~CDiag();
  CDiag(const CDiag&) = delete;
  CDiag& operator=(const CDiag&) = delete;

  int Start(const std::string& installationKey);
  int Init(const std::string& installationKey);
  int StartTrace();
  int StopTrace();
  int TraceApi();
  int Stop();

  MessageAction Classify(const platform::MSG& message);

  bool Registered() const { return m_registered; }
  bool TraceRunning() const { return m_traceRunning; }
  // Counts the API traces started, so that a call can tell whether the
  // trace it captured its entry for is still the one running.
  uint32_t TraceStarts() const { return m_traceStarts; }
  DiagRecord* Record() { return m_record.get(); }
  const std::string& EventName() const { return m_eventName; }
  platform::ModuleHandle Module() const { return m_module; }

 private:
  bool BindModule(const char* path);
  void FillRegistration(const std::string& installationKey, const char* diagUi);

  // In the order the diagnostics object has always kept them.
  std::unique_ptr<DiagRecord> m_record;
  int32_t m_traceCookie = 0;
  uint32_t m_controlMessage = 0;
  uint32_t m_stopMessage = 0;
  std::unique_ptr<platform::IDispatch> m_connection;
  bool m_registered = false;
  bool m_traceRunning = false;
  platform::ModuleHandle m_module = nullptr;
  struct {
    uint8_t record[kRegistrationSize];
    uint32_t settings[kSettingsWords];
  } m_registration{};
  EnterDiagnosticProc m_EnterDiagnostic = nullptr;
  LeaveDiagnosticProc m_LeaveDiagnostic = nullptr;
  GetTraceFileNameProc m_GetTraceFileName = nullptr;
  GetDumpFileNameProc m_GetDumpFileName = nullptr;

  // What this platform needs besides: the event's name and handles, and
  // the endpoint through which the monitor's messages reach this thread.
  std::string m_eventName;
  platform::EventHandle m_createdEvent = nullptr;
  platform::EventHandle m_openedEvent = nullptr;
  std::unique_ptr<platform::RemoteMessageEndpoint> m_endpoint;
  bool m_oleInitialised = false;
  uint32_t m_traceStarts = 0;
};
