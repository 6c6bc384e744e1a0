// Conversations of both link kinds open side by side in one process: each
// keeps its own id, calls reach only their own conversation whichever ends
// first, and a process may exit with conversations still open. This is its
// own test program so that the router's ids start fresh, as in a caller's
// process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/module.h"
#include "router/router_api.h"
#include "testsupport/host_suite.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

using nvclient::CallResult;
using nvclient::Conversation;
using nvclient::DemoEnvironment;
using nvclient::kAppcSystem;
using nvclient::kSocketSystem;
using nvclient::TransferEngine;

class ConversationIds : public testsupport::HostSuite<> {
 protected:
  static void SetUpTestSuite() {
    HostSuite::SetUpTestSuite();
    engine_ = new TransferEngine;
    DemoEnvironment::PreferDatabaseServer(false);  // the APPC system runs the classic stream
  }
  static void TearDownTestSuite() {
    delete engine_;
    HostSuite::TearDownTestSuite();
  }

  static std::string FirstFieldName(Conversation& c) {
    const auto fields = c.fields();
    return fields.empty() ? std::string("<none>") : nvclient::FieldName(fields[0]);
  }

  static TransferEngine* engine_;
};

TransferEngine* ConversationIds::engine_ = nullptr;

TEST_F(ConversationIds, BothLinkKindsSideBySideEndedInEitherOrder) {
  struct Case {
    const char* name;
    bool socketFirst;  // which conversation is set up first
    bool endSocketFirst;
  };
  for (const Case& c : {Case{"socket first, socket ends first", true, true},
                        Case{"socket first, APPC ends first", true, false},
                        Case{"APPC first, socket ends first", false, true},
                        Case{"APPC first, APPC ends first", false, false}}) {
    SCOPED_TRACE(c.name);
    Conversation socket(*engine_, kSocketSystem);
    Conversation appc(*engine_, kAppcSystem);
    const auto start = [](Conversation& conversation, const char* select) {
      ASSERT_EQ(conversation.start(select).rc, TF_RC_OK) << select;
    };
    if (c.socketFirst) start(socket, "SELECT * FROM QGPL/CUSTOMER");
    start(appc, "SELECT * FROM QGPL/ORDERS");
    if (!c.socketFirst) start(socket, "SELECT * FROM QGPL/CUSTOMER");
    ASSERT_NE(socket.id(), appc.id());

    // Each id reaches its own conversation.
    EXPECT_EQ(FirstFieldName(socket), "CUSNUM");
    EXPECT_EQ(FirstFieldName(appc), "ORDNUM");

    Conversation& ending = c.endSocketFirst ? socket : appc;
    Conversation& surviving = c.endSocketFirst ? appc : socket;
    const uint32_t endedId = ending.id();
    ending.end();
    uint32_t stale = endedId;
    EXPECT_EQ(engine_->call(&stale, TF_GET_RECORD, {}, nullptr, 1).rc, TF_RC_UNKNOWN_CONVERSATION);
    const auto records = surviving.records(1);
    EXPECT_EQ(surviving.lastRc(), TF_RC_NO_MORE_DATA);
    EXPECT_FALSE(records.empty());
  }
}

// Death tests' children exit with memory still held, by design: what counts
// is that the exit runs clean (AddressSanitizer still checks every free).
// LeakSanitizer's end-of-process scan is left out of them; under ctest its
// tracer thread crashed there ("Tracer caught signal 11"), failing a test
// for a reason that is not the engine's.
class WithoutLeakScan {
 public:
  WithoutLeakScan() {
    const char* previous = std::getenv("ASAN_OPTIONS");
    had_ = previous != nullptr;
    saved_ = had_ ? previous : "";
    setenv("ASAN_OPTIONS", (saved_.empty() ? std::string("detect_leaks=0") : saved_ + ":detect_leaks=0").c_str(), 1);
  }
  ~WithoutLeakScan() { had_ ? setenv("ASAN_OPTIONS", saved_.c_str(), 1) : unsetenv("ASAN_OPTIONS"); }

 private:
  std::string saved_;
  bool had_ = false;
};

// A caller may end its process at any time, whatever is open. The child
// process runs this test afresh (with a host of its own, stopped before the
// exit so that only the engine's and the router's clean-up run then).
TEST_F(ConversationIds, ExitWithConversationsOfBothKindsOpenIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WithoutLeakScan withoutLeakScan;
  EXPECT_EXIT(
      {
        auto* socket = new Conversation(*engine_, kSocketSystem);
        auto* appc = new Conversation(*engine_, kAppcSystem);
        const bool started = socket->start("SELECT * FROM QGPL/CUSTOMER").rc == TF_RC_OK &&
                             appc->start("SELECT * FROM QGPL/ORDERS").rc == TF_RC_OK;
        environment_->host().stop();
        std::exit(started ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// The child of the test below: a second thread asks a live session's and a
// live conversation's status without pause while the main thread exits.
[[noreturn]] void ExitWhileAnotherThreadCallsTheRouter() {
  const auto sock = platform::LoadLibrary("RLSOCK.DLL");
  const auto appc = platform::LoadLibrary("Q32APPC.DLL");
  if (sock == nullptr || appc == nullptr) std::exit(3);
  uint8_t serverType = 5;
  uint32_t session = 0;
  uint32_t error = 0;
  uint32_t conversation = 0;
  const uint8_t program[4] = {0x30, 0xF0, 0xF1, 0xF6};  // the transfer server
  const auto signOn = platform::GetProc<decltype(&SignonToServer)>(sock, "SignonToServer");
  const auto allocate = platform::GetProc<decltype(&EHNAPPC_Allocate)>(appc, "EHNAPPC_Allocate");
  if (signOn(kSocketSystem, 0, &serverType, &session, &error) != RLSOCK_OK ||
      allocate(nullptr, 0, 0, 0, kAppcSystem, program, 0, 0, &conversation) != EHNAPPC_OK) {
    std::exit(4);
  }
  const auto status = platform::GetProc<decltype(&GetStatus)>(sock, "GetStatus");
  const auto receive = platform::GetProc<decltype(&EHNAPPC_ReceiveImmediate)>(appc, "EHNAPPC_ReceiveImmediate");
  std::atomic<bool> calling{false};
  std::thread([&] {
    for (;;) {
      RLSOCK_STATUS s{};
      status(session, &s);
      uint8_t buffer[64];
      uint8_t what = 0;
      uint16_t received = 0;
      receive(nullptr, conversation, EHNAPPC_FILL_LL, sizeof buffer, buffer, &what, nullptr, &received);
      calling = true;
    }
  }).detach();
  while (!calling) std::this_thread::yield();
  std::exit(0);
}

// ... even while another of its threads is inside a router call: the
// router's tables outlive the exit handlers, as the engine's state does.
TEST_F(ConversationIds, ExitWhileAnotherThreadIsInsideARouterCallIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WithoutLeakScan withoutLeakScan;
  EXPECT_EXIT(ExitWhileAnotherThreadCallsTheRouter(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
