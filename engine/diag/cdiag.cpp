/*
 * Implements CDiag's lifecycle. Start initialises COM and creates a per-process named event. Init
 * reads the module paths from the registry, binds the module's four entry points, fills the
 * registration record and registers through EnterDiagnostic. StartTrace connects to the trace
 * automation server, opens a trace and allocates the record with its header; TraceApi sends that
 * record and StopTrace closes the trace. Classify routes the registered control and stop messages
 * into these calls. Stop, run by the destructor when a module is loaded, leaves the module and
 * undoes COM.
 */
#include "diag/cdiag.h"

#include <cstdio>
#include <cstring>

#include "platform/debug.h"
#include "platform/memory.h"
#include "platform/os.h"
#include "platform/registry.h"

namespace {

// The settings words are handed to EnterDiagnostic: word 4 is preset before registration, and word
// 1 is read back afterwards.
constexpr std::size_t kSettingsPresetWord = 4;
constexpr uint32_t kSettingsPresetValue = 256;
constexpr std::size_t kSettingsStartWord = 1;
constexpr std::size_t kTraceNameSize = 260;

void Debug(const char* text) { platform::OutputDebugString(text); }

// A registry string of at most size bytes, or false when absent.
bool ReadValue(platform::HKEY key, const char* name, char (&value)[kModulePathSize]) {
  // The buffer is zeroed and its last byte is forced to NUL, so a value filling all 260 bytes
  // still reads as a string of at most 259 characters.
  uint32_t size = kModulePathSize;
  std::memset(value, 0, sizeof value);
  if (platform::RegQueryValueEx(key, name, nullptr, reinterpret_cast<uint8_t*>(value), &size) !=
      platform::ERROR_SUCCESS) {
    return false;
  }
  value[kModulePathSize - 1] = '\0';
  return true;
}

// Copies text into a NUL-terminated field of the given size.
void PutText(uint8_t* field, std::size_t size, const std::string& text) {
  // At most size - 1 bytes are copied, and the terminator comes from the record's earlier
  // clearing; a 300-character installation key in a 260-byte field keeps 259 characters.
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

CDiag::CDiag() {
  Debug("[Q32TFW] CDiag::CDiag\n");
  m_registration.settings[kSettingsPresetWord] = kSettingsPresetValue;
  m_registration.settings[8] = 0;
}

CDiag::~CDiag() {
  Debug("[Q32TFW] CDiag::~CDiag\n");
  // Stop calls LeaveDiagnostic, which lives in the module, so it has to run before FreeLibrary
  // unmaps it.
  if (m_module != nullptr) {
    Stop();
    platform::FreeLibrary(m_module);
  }
  m_endpoint.reset();
  platform::CloseEvent(m_openedEvent);
  platform::CloseEvent(m_createdEvent);
}

int CDiag::Start(const std::string& installationKey) {
  Debug("[Q32TFW] CDiag::Start\n");
  // S_FALSE means COM was already initialised on this thread; both results count as success, so
  // Stop balances them with CoUninitialize.
  const platform::HRESULT ole = platform::CoInitialize();
  if (ole != platform::S_OK && ole != platform::S_FALSE) return 1;
  m_oleInitialised = true;
  char name[32];
  // Names the event after the process id: process 4660 gives Q32TF-00001234. The same name is
  // later registered as the stop message.
  snprintf(name, sizeof name, "Q32TF-%08X", static_cast<unsigned>(platform::ProcessId()));
  m_eventName = name;
  // The event is created once per object; a repeated Start reuses it.
  if (m_createdEvent == nullptr) m_createdEvent = platform::CreateEvent(m_eventName, false);
  if (m_createdEvent == nullptr) return 1;
  return Init(installationKey);
}

bool CDiag::BindModule(const char* path) {
  // If any entry point fails to resolve, m_module stays set. Init then never retries binding, and
  // the destructor still frees the module.
  m_module = platform::LoadLibrary(path);
  if (m_module == nullptr) return false;
  m_EnterDiagnostic = platform::GetProc<EnterDiagnosticProc>(m_module, "EnterDiagnostic");
  m_LeaveDiagnostic = platform::GetProc<LeaveDiagnosticProc>(m_module, "LeaveDiagnostic");
  m_GetTraceFileName = platform::GetProc<GetTraceFileNameProc>(m_module, "GetTraceFileName");
  m_GetDumpFileName = platform::GetProc<GetDumpFileNameProc>(m_module, "GetDumpFileName");
  return m_EnterDiagnostic && m_LeaveDiagnostic && m_GetTraceFileName && m_GetDumpFileName;
}

void CDiag::FillRegistration(const std::string& installationKey, const char* diagUi) {
  // The monitor posts its control messages to the thread id it finds here,
  // so this thread's queue must be reachable from the monitor's process.
  m_endpoint = platform::RemoteMessageEndpoint::Open();
  // Without a remote endpoint, the plain system thread id is registered instead.
  const uint32_t thread = m_endpoint ? m_endpoint->threadId() : platform::SystemThreadId();
  uint8_t* record = m_registration.record;
  std::memset(record, 0, kRegistrationSize);
  // The thread id is stored little-endian, byte by byte: 0x00000ABC becomes BC 0A 00 00.
  for (int i = 0; i < 4; ++i) record[registration::kThreadId + i] = static_cast<uint8_t>(thread >> (8 * i));
  record[registration::kComponent] = kComponentCode;
  PutText(record + registration::kEventName, registration::kEventNameSize, m_eventName);
  PutText(record + registration::kInstallationKey, kModulePathSize, installationKey);
  PutText(record + registration::kDiagUi, kModulePathSize, diagUi);
}

int CDiag::Init(const std::string& installationKey) {
  Debug("[Q32TFW] CDiag::Init\n");
  if (m_openedEvent == nullptr) m_openedEvent = platform::OpenEvent(m_eventName);
  if (m_openedEvent == nullptr) return 1;

  // result stays 1 unless EnterDiagnostic accepts the registration, yet the opened event is
  // signalled on every path past its opening.
  int result = 1;
  platform::HKEY key = nullptr;
  const std::string keyName = installationKey + "\\Q32TFW\\Modules";
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, keyName.c_str(), 0, platform::KEY_READ, &key) ==
      platform::ERROR_SUCCESS) {
    char diagDll[kModulePathSize];
    char diagUi[kModulePathSize];
    // Evaluation order matters: DiagUI is read only after DiagDLL, and an already-loaded module
    // skips registration entirely.
    if (m_module == nullptr && ReadValue(key, "DiagDLL", diagDll) && ReadValue(key, "DiagUI", diagUi) &&
        BindModule(diagDll)) {
      FillRegistration(installationKey, diagUi);
      if (m_EnterDiagnostic(m_registration.record, m_registration.settings) == 0) {
        // A nonzero word 1, as left by EnterDiagnostic, starts the API trace at once.
        if (m_registration.settings[kSettingsStartWord] != 0) StartTrace();
        m_controlMessage = platform::RegisterWindowMessage(kControlMessageName);
        // The stop message is registered under the process-specific event name, so it differs
        // between processes.
        m_stopMessage = platform::RegisterWindowMessage(m_eventName);
        m_registered = true;
        result = 0;
      } else {
        // A refused registration drops the endpoint; m_registered stays false, so Classify
        // dispatches every message normally.
        m_endpoint.reset();
      }
    }
    platform::RegCloseKey(key);
  }
  platform::SetEvent(m_openedEvent);
  return result;
}

int CDiag::StartTrace() {
  Debug("[Q32TFW] CDiag::StartTrace\n");
  // A start while already connected is refused, keeping at most one trace open.
  if (m_connection) return 1;
  if (!platform::Succeeded(
          platform::CoCreateInstance(kTraceServerClassId, platform::CLSCTX_LOCAL_SERVER, &m_connection))) {
    m_connection.reset();
    return 1;
  }
  char traceName[kTraceNameSize] = {};
  int32_t cookie = 0;
  std::vector<platform::Variant> arguments;
  // A trace opens only when the module supplies a file name; otherwise arguments stays empty, and
  // the connection is dropped below.
  if (m_GetTraceFileName(m_registration.record, traceName) != 0) {
    traceName[kTraceNameSize - 1] = '\0';
    // Arguments last to first: cookie, event name, 1, trace name, 2.
    arguments.push_back(platform::Variant::ByRefI4(&cookie));
    arguments.push_back(platform::Variant::Bstr(platform::AnsiToWide(m_eventName)));
    arguments.push_back(platform::Variant::Bool(1));
    arguments.push_back(platform::Variant::Bstr(platform::AnsiToWide(traceName)));
    arguments.push_back(platform::Variant::I4(2));
  }
  if (arguments.empty() || !platform::Succeeded(m_connection->Invoke(kDispOpenTrace, arguments))) {
    m_connection.reset();
    return 1;
  }
  // The server returns the cookie through the by-reference argument; TraceApi and StopTrace pass
  // it back.
  m_traceCookie = cookie;
  m_record = std::make_unique<DiagRecord>();
  m_record->fill(0);
  // The header is two little-endian words, version at bytes 0 to 3 and kind at 4 to 7; the rest
  // stays zero until a call fills it.
  for (int i = 0; i < 4; ++i) {
    (*m_record)[i] = static_cast<uint8_t>(kRecordVersion >> (8 * i));
    (*m_record)[4 + i] = static_cast<uint8_t>(kRecordKind >> (8 * i));
  }
  m_traceRunning = true;
  // The counter grows only on a successful start, which lets a call detect a restart between its
  // entry and its exit.
  ++m_traceStarts;
  Debug("[Q32TFW] CDiag::StartTrace ok\n");
  return 0;
}

int CDiag::StopTrace() {
  Debug("[Q32TFW] CDiag::StopTrace\n");
  // The record is freed first, so TraceApi sends nothing once stopping has begun.
  m_record.reset();
  if (m_connection) {
    std::vector<platform::Variant> arguments{platform::Variant::I4(m_traceCookie)};
    m_connection->Invoke(kDispCloseTrace, arguments);
    m_connection.reset();
  }
  m_traceRunning = false;
  return 1;
}

int CDiag::TraceApi() {
  Debug("[Q32TFW] CDiag::TraceApi\n");
  // Sends only between a successful StartTrace and StopTrace, when both the connection and the
  // record exist.
  if (!m_connection || !m_record) return 1;
  // The record's bytes are copied into a new vector for the byte-array argument.
  std::vector<platform::Variant> arguments{
      platform::Variant::I4(static_cast<int32_t>(kDiagRecordSize)),
      platform::Variant::ByteArray(std::vector<uint8_t>(m_record->begin(), m_record->end())),
      platform::Variant::I4(0), platform::Variant::I4(m_traceCookie)};
  m_connection->Invoke(kDispWriteRecord, arguments);
  return 0;
}

int CDiag::Stop() {
  Debug("[Q32TFW] CDiag::Stop\n");
  // LeaveDiagnostic is called only when it was bound and its code is still reported executable.
  if (m_LeaveDiagnostic != nullptr && !platform::IsBadCodePtr(reinterpret_cast<const void*>(m_LeaveDiagnostic))) {
    m_LeaveDiagnostic(m_registration.record);
  }
  StopTrace();
  // CoUninitialize runs only after Start's CoInitialize succeeded; clearing the flag keeps a
  // second Stop from repeating it.
  if (m_oleInitialised) platform::CoUninitialize();
  m_oleInitialised = false;
  return 0;
}

CDiag::MessageAction CDiag::Classify(const platform::MSG& message) {
  // Before registration, every message is dispatched. After it, the stop message ends the pump and
  // the control message is consumed for the three known wParam values.
  if (!m_registered) return MessageAction::kDispatch;
  if (message.message == m_stopMessage) return MessageAction::kEndPump;
  if (message.message != m_controlMessage) return MessageAction::kDispatch;
  switch (message.wParam) {
    case kControlStartTrace:
      StartTrace();
      return MessageAction::kHandled;
    case kControlStopTrace:
      StopTrace();
      return MessageAction::kHandled;
    case kControlNothing:
      return MessageAction::kHandled;
    // An unknown wParam on the control message falls through to normal dispatch.
    default:
      return MessageAction::kDispatch;
  }
}
