// The diagnostics connection end to end: the engine's hooks with the real
// diagnostics module loaded from the registry value "DiagDLL" and the real
// monitor program (trace automation server, command line) in processes of
// their own. The dispatcher is a stand-in that runs the message pump the
// way a stream does while it waits for the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/tf_codes.h"
#include "diag_call_area.h"
#include "diag_programs.h"
#include "diag/diag_hooks.h"
#include "platform/data_root.h"
#include "platform/debug.h"
#include "platform/messages.h"
#include "platform/named_event.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/remote_messages.h"
#include "testsupport/temp_home.h"

namespace diag {
namespace {

const std::string kInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";

std::string Monitor() { return (testsupport::BinDir() / "vldiagmon").string(); }

// The monitor's trace server, running while the object lives.
class TraceServerProcess {
 public:
  explicit TraceServerProcess(const std::string& logFolder)
      : program_({Monitor(), "serve", "--log-dir", logFolder}) {
    const std::string line = program_.ReadLine();
    ready_ = line.rfind("trace-server ready", 0) == 0;
  }
  bool ready() const { return ready_; }

 private:
  difftest::StartedProgram program_;
  bool ready_ = false;
};

class DiagMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(Monitor())) << "build vldiagmon first";
    platform::SetDebugSink([this](std::string_view text) { debug_ += text; });
    logs_ = (home_.path() / "logs").string();
  }
  void TearDown() override { platform::SetDebugSink({}); }

  // A module of the product (build/lib), or a test module (build/tests,
  // beside this program).
  void InstallModule(const char* file) {
    const std::string key = kInstallationKey + "\\Q32TFW\\Modules";
    std::filesystem::path module = testsupport::LibDir() / file;
    if (!std::filesystem::exists(module)) module = std::filesystem::read_symlink("/proc/self/exe").parent_path() / file;
    platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "DiagDLL", module.string());
    platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, key.c_str(), "DiagUI", Monitor());
  }
  static void Configure(const char* key, const char* value) {
    platform::WritePrivateProfileString("Diagnostics", key, value, "VLDIAG.INI");
  }

  std::string EventName() const {
    char name[32];
    snprintf(name, sizeof name, "Q32TF-%08X", static_cast<unsigned>(getpid()));
    return name;
  }
  std::string Log() const {
    std::ifstream in(std::filesystem::path(logs_) / (EventName() + ".log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Listed() const { return difftest::RunProgram({Monitor(), "list"}).output.find(EventName()) != std::string::npos; }
  void Control(const char* command) {
    const difftest::ProgramRun run = difftest::RunProgram({Monitor(), command, std::to_string(getpid())});
    EXPECT_EQ(run.status, 0) << command << ": " << run.output;
  }

  // One call through the hooks; `during` runs inside the dispatcher.
  uint32_t Call(EngineDiagnostics& engine, uint8_t function, const std::string& request,
                const std::function<void()>& during = {}) {
    return engine.ObserveCall(area_.Call(function, request, "SYSTEM(AS400)"), [&] {
      if (during) during();
      area_.convId = 0x21;
      return function == TF_GET_RECORD ? TF_RC_NO_MORE_DATA : TF_RC_OK;
    });
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  testsupport::TempHome home_;
  std::string debug_;
  std::string logs_;
  CallArea area_;
};

TEST_F(DiagMonitorTest, EngineRegistersOnceAndLeavesAtUnload) {
  InstallModule("libvldiag.so");
  {
    EngineDiagnostics engine(kInstallationKey, {});
    Call(engine, TF_START_REQUEST, "SELECT * FROM A");
    Call(engine, TF_END_REQUEST, "");
    ASSERT_NE(engine.Diagnostics(), nullptr);
    EXPECT_TRUE(engine.Diagnostics()->Registered());
    EXPECT_FALSE(engine.Diagnostics()->TraceRunning());
    EXPECT_TRUE(Listed());
    // What the module read from the registration record, field by field.
    std::ifstream stored(platform::DataRoot() / "diag" / "engines" / (EventName() + ".reg"));
    std::ostringstream registration;
    registration << stored.rdbuf();
    EXPECT_EQ(registration.str(), "event=" + EventName() + "\nprocess=" + std::to_string(getpid()) +
                                      "\nthread=" + std::to_string(platform::SystemThreadId()) +
                                      "\ncomponent=6\ninstallation=" + kInstallationKey + "\nui=" + Monitor() +
                                      "\n");
    // The event was signalled at the end of the registration.
    platform::EventHandle event = platform::OpenEvent(EventName());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_OBJECT_0);
    platform::CloseEvent(event);
    engine.Unload();
    EXPECT_FALSE(Listed());
  }
  EXPECT_EQ(debug_,
            "[Q32TFW] CDiag::CDiag\n[Q32TFW] CDiag::Start\n[Q32TFW] CDiag::Init\n"
            "[Q32TFW] CDiag::~CDiag\n[Q32TFW] CDiag::Stop\n[Q32TFW] CDiag::StopTrace\n");
}

TEST_F(DiagMonitorTest, SettingsBlockStartsTheTraceAtOnceAndRecordsAreDecoded) {
  InstallModule("libvldiag.so");
  Configure("TraceAtStart", "1");
  TraceServerProcess server(logs_);
  ASSERT_TRUE(server.ready());
  // The router gives its ASCII-to-EBCDIC table only at the second asking;
  // after that it is not asked again.
  int tableAsked = 0;
  RouterTables tables;
  tables.asciiToEbcdic = [&tableAsked](platform::HWND, uint8_t table[256]) {
    if (++tableAsked < 2) return false;
    std::fill(table, table + 256, uint8_t{0x40});
    return true;
  };
  {
    EngineDiagnostics engine(kInstallationKey, tables);
    Call(engine, TF_START_REQUEST, "SELECT * FROM QGPL/CUSTOMERS");
    EXPECT_TRUE(engine.Diagnostics()->TraceRunning());
    Call(engine, TF_GET_RECORD, "");
    Call(engine, TF_END_CONVERSATION, "");
  }
  EXPECT_EQ(tableAsked, 2);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "record table not given"), 1u) << log;
  EXPECT_EQ(Count(log, "record table given"), 2u) << log;
  EXPECT_NE(log.find("### trace opened for " + EventName()), std::string::npos) << log;
  EXPECT_NE(log.find("=== call 1: TF_START_REQUEST (1)\n  conversation 00000000 -> 00000021\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("request data (28 bytes)\n  0000  53 45 4c 45 43 54"), std::string::npos) << log;
  EXPECT_NE(log.find("=== call 2: TF_GET_RECORD (3)"), std::string::npos);
  EXPECT_NE(log.find("result     00001FFF"), std::string::npos);
  EXPECT_NE(log.find("=== call 3: TF_END_CONVERSATION (7)"), std::string::npos);
  EXPECT_NE(log.find("### trace closed after 3 calls"), std::string::npos) << log;
  EXPECT_NE(debug_.find("[Q32TFW] CDiag::StartTrace ok\n"), std::string::npos);
}

TEST_F(DiagMonitorTest, ControlMessagesStartAndStopTheTraceInTheMiddleOfACall) {
  InstallModule("libvldiag.so");
  TraceServerProcess server(logs_);
  ASSERT_TRUE(server.ready());
  EngineDiagnostics engine(kInstallationKey, {});
  Call(engine, TF_END_REQUEST, "");
  ASSERT_TRUE(engine.Diagnostics()->Registered());

  // Started while the call waits: the record goes out with a clear entry.
  Call(engine, TF_START_REQUEST, "SELECT A FROM B", [&] {
    Control("start");
    engine.MessagePump();
  });
  EXPECT_TRUE(engine.Diagnostics()->TraceRunning());
  Call(engine, TF_GET_FIELD, "");
  // Stopped and started again while the call waits: a new trace, so the
  // entry captured for the old one is not sent with it.
  Call(engine, TF_GET_RECORD, "", [&] {
    Control("stop");
    engine.MessagePump();
    Control("start");
    engine.MessagePump();
  });
  EXPECT_TRUE(engine.Diagnostics()->TraceRunning());
  // Stopped while the call waits: that call sends nothing.
  Call(engine, TF_END_REQUEST, "", [&] {
    Control("stop");
    engine.MessagePump();
  });
  EXPECT_FALSE(engine.Diagnostics()->TraceRunning());
  Call(engine, TF_END_CONVERSATION, "");

  const std::string log = Log();
  EXPECT_NE(log.find("=== call 1: TF_START_REQUEST (1)\n  conversation 00000000 -> 00000021\n"
                     "  entry not captured: the trace started during this call\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("=== call 2: TF_GET_FIELD (2)\n  conversation 00000021 -> 00000021\n  entry  "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("### trace closed after 2 calls\n\n### trace opened for " + EventName() +
                     "\n\n=== call 1: TF_GET_RECORD (3)\n  conversation 00000000 -> 00000021\n"
                     "  entry not captured: the trace started during this call\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Count(log, "=== call"), 3u) << log;
  EXPECT_NE(log.find("### trace closed after 1 calls"), std::string::npos);
}

TEST_F(DiagMonitorTest, ATraceTheServerRefusesToOpenStaysOffAndCanBeStartedLater) {
  InstallModule("libvldiag.so");
  Configure("TraceAtStart", "1");
  // The server cannot create its log while a file stands where its folder
  // goes. The monitor refuses such a folder at start, so the file takes the
  // folder's place once the server runs.
  TraceServerProcess server(logs_);
  ASSERT_TRUE(server.ready());
  std::filesystem::remove_all(logs_);
  std::ofstream(logs_) << "not a folder";
  EngineDiagnostics engine(kInstallationKey, {});
  Call(engine, TF_END_REQUEST, "");
  ASSERT_TRUE(engine.Diagnostics()->Registered());
  EXPECT_FALSE(engine.Diagnostics()->TraceRunning());
  EXPECT_EQ(engine.Diagnostics()->Record(), nullptr);
  EXPECT_EQ(debug_.find("StartTrace ok"), std::string::npos);

  std::filesystem::remove(logs_);
  std::filesystem::create_directory(logs_);
  Control("start");
  Call(engine, TF_END_REQUEST, "");
  EXPECT_TRUE(engine.Diagnostics()->TraceRunning());
  EXPECT_EQ(Count(Log(), "=== call 1: TF_END_REQUEST (4)"), 1u);
}

// Ordinary messages of the thread, seen by its thread message handler.
std::vector<platform::MSG> dispatched;
void RecordDispatch(const platform::MSG& message, void*) { dispatched.push_back(message); }

TEST_F(DiagMonitorTest, ARefusedRegistrationLeavesTheControlMessageToOrdinaryDispatch) {
  InstallModule("libvldiag.so");
  Configure("AcceptRegistrations", "0");
  EngineDiagnostics engine(kInstallationKey, {});
  Call(engine, TF_END_REQUEST, "");
  EXPECT_FALSE(engine.Diagnostics()->Registered());
  EXPECT_FALSE(Listed());

  dispatched.clear();
  platform::SetThreadMessageHandler(RecordDispatch, nullptr);
  const uint32_t control = platform::RegisterWindowMessage("VLDiagWinMsg");
  platform::PostThreadMessage(platform::GetCurrentThreadId(), control, 1, 0);
  engine.MessagePump();
  platform::SetThreadMessageHandler(nullptr, nullptr);
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].message, control);
  EXPECT_FALSE(engine.Diagnostics()->TraceRunning());
}

TEST_F(DiagMonitorTest, AModuleWithoutGetDumpFileNameDoesNotRegisterButStaysLoaded) {
  InstallModule("libvldiag_nodump.so");
  EngineDiagnostics engine(kInstallationKey, {});
  Call(engine, TF_END_REQUEST, "");
  Call(engine, TF_END_REQUEST, "");
  EXPECT_FALSE(engine.Diagnostics()->Registered());
  EXPECT_NE(engine.Diagnostics()->Module(), nullptr);
  EXPECT_FALSE(Listed());
  EXPECT_EQ(Count(debug_, "CDiag::Start\n"), 1u);  // created and started once per process
}

TEST_F(DiagMonitorTest, RegisteredEngineHandlesControlAndStopMessagesItself) {
  InstallModule("libvldiag.so");
  EngineDiagnostics engine(kInstallationKey, {});
  Call(engine, TF_END_REQUEST, "");
  ASSERT_TRUE(engine.Diagnostics()->Registered());

  dispatched.clear();
  platform::SetThreadMessageHandler(RecordDispatch, nullptr);
  const uint32_t control = platform::RegisterWindowMessage("VLDiagWinMsg");
  const uint32_t stop = platform::RegisterWindowMessage(EventName());
  const auto self = platform::GetCurrentThreadId();
  platform::PostThreadMessage(self, control, 3, 0);         // does nothing
  platform::PostThreadMessage(self, control, 9, 0);         // unknown: dispatched
  platform::PostThreadMessage(self, platform::WM_USER, 0, 0);
  platform::PostThreadMessage(self, stop, 0, 0);            // ends the pump
  platform::PostThreadMessage(self, platform::WM_USER + 1, 0, 0);
  engine.MessagePump();
  ASSERT_EQ(dispatched.size(), 2u);
  EXPECT_EQ(dispatched[0].message, control);
  EXPECT_EQ(dispatched[0].wParam, 9u);
  EXPECT_EQ(dispatched[1].message, platform::WM_USER);
  platform::MSG left;
  ASSERT_TRUE(platform::PeekMessage(&left, nullptr, 0, 0, platform::PM_REMOVE));
  EXPECT_EQ(left.message, platform::WM_USER + 1);

  // Without a trace server the start fails and the facility stays off.
  platform::PostThreadMessage(self, control, 1, 0);
  engine.MessagePump();
  platform::SetThreadMessageHandler(nullptr, nullptr);
  EXPECT_FALSE(engine.Diagnostics()->TraceRunning());
}

TEST_F(DiagMonitorTest, WithoutAModuleNothingRegistersAndTheEventIsStillSignalled) {
  EngineDiagnostics engine(kInstallationKey, {});
  Call(engine, TF_END_REQUEST, "");
  EXPECT_FALSE(engine.Diagnostics()->Registered());
  EXPECT_EQ(engine.Diagnostics()->Module(), nullptr);
  platform::EventHandle event = platform::OpenEvent(EventName());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_OBJECT_0);
  platform::CloseEvent(event);
}

}  // namespace
}  // namespace diag
