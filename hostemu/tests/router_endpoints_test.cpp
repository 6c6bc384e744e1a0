// The router's modules against the host's endpoints over loopback TCP:
// modules loaded by name through the platform loader, a Host in this
// process on free ports, its users in its own storage, and test programs
// registered behind the endpoints.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "net/host_log.h"
#include "platform/byte_order.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "router/router_api.h"
#include "routerwire/socket.h"
#include "storage/database.h"
#include "storage/signon_standing.h"
#include "storage/users.h"
#include "testsupport/temp_home.h"

namespace {

using hostemu::net::AppcConversation;
using hostemu::net::AppcResult;
using hostemu::net::WhatReceived;

// Frames text as a logical record: a two-byte big-endian length that counts itself, then the text.
// For example, "BYE" becomes 0x00 0x05 followed by the three letters.
std::vector<uint8_t> Record(const std::string& text) {
  std::vector<uint8_t> record;
  byteorder::append16be(record, static_cast<uint16_t>(text.size() + 2));
  record.insert(record.end(), text.begin(), text.end());
  return record;
}

// Inverse of Record: drops the two length bytes and keeps the rest as text. The record passed in
// must hold at least those two bytes.
std::string Payload(const std::vector<uint8_t>& record) { return std::string(record.begin() + 2, record.end()); }

// A datastream message: LL, then filler up to the length.
std::vector<uint8_t> Message(uint32_t length, uint8_t fill = 0x5A) {
  // The four-byte big-endian LL at the front counts itself. Message(40) is therefore 40 bytes:
  // 0x00000028, then 36 filler bytes. Lengths are expected to be at least 4, the size of LL.
  std::vector<uint8_t> message(length, fill);
  byteorder::write32be(message.data(), length);
  return message;
}

// The test program behind the APPC endpoint, driven by the client's
// requests: "ECHO x" answers x; "STREAM" sends records until the client
// requests to send; "FAIL" answers with send-error and a message; "BYE"
// ends the conversation. A send-error of the client is answered "ERROR SEEN".
struct ScriptedProgram {
  // Written only when the conversation ends. Tests poll it from their own thread while the program
  // runs, so it is atomic.
  std::atomic<int> ended{0};  // 1 normal, 2 abnormal
  // Set once stream() notices the client's request to send; tests check it after the stream has
  // ended.
  std::atomic<bool> requestToSendSeen{false};

  // Complete records are only collected as requests. Any other indication, such as the client's
  // turn-around after prepare-to-receive, makes the program answer every collected request in
  // arrival order.
  void operator()(AppcConversation& c) {
    std::vector<std::string> pending;
    for (;;) {
      auto r = c.receive();
      if (r.result == AppcResult::Ended) {
        // Records whether the end was abnormal, so tests can tell a normal deallocation (1) from
        // an abend (2).
        ended = r.endedAbnormally ? 2 : 1;
        return;
      }
      if (r.result == AppcResult::PartnerError) {
        // The client's send-error is queued as a reply, so it is answered at the next turn-around
        // ahead of any requests that arrive after it.
        pending.push_back("ERROR SEEN");
        continue;
      }
      if (r.what == WhatReceived::DataComplete) {
        pending.push_back(Payload(r.data));
        continue;
      }
      std::vector<std::string> requests;
      // The swap empties pending before answering. An "ERROR SEEN" pushed while answering is
      // therefore kept for the following turn rather than lost in this batch.
      requests.swap(pending);
      for (const std::string& request : requests) {
        // Deallocates from the host side and stops the program. Requests after BYE in the same
        // batch are never answered.
        if (request == "BYE") {
          c.deallocate(false);
          return;
        }
        if (request == "FAIL") {
          // Send-error first, then the message. The client's next receive reports
          // EHNAPPC_PROGRAM_ERROR, and the one after that returns "HOST ERROR" as data.
          c.sendError();
          c.sendData(Record("HOST ERROR"));
        } else if (request == "STREAM") {
          // When the client's send-error stops the stream, ERROR SEEN waits in pending and is
          // answered first at the next turn-around. That is why "ERROR SEEN" precedes "AFTER
          // ERROR" in the send-error test.
          if (stream(c) == AppcResult::PartnerError) pending.push_back("ERROR SEEN");
        } else {
          // rfind at position 0 is a prefix test. "ECHO HELLO HOST" answers "HELLO HOST", while
          // anything not starting with "ECHO " is echoed whole.
          c.sendData(Record(request.rfind("ECHO ", 0) == 0 ? request.substr(5) : request));
        }
      }
    }
  }

  // Sends rows until the client asks for the right to send (then says so)
  // or rejects them (send-error).
  AppcResult stream(AppcConversation& c) {
    // At most 100000 rows, so a client that neither requests to send nor sends an error cannot
    // keep the stream going forever.
    for (int i = 0; i < 100000; ++i) {
      // Checked before each row, so "RTS SEEN" is the last record this stream sends.
      if (c.requestToSendReceived()) {
        requestToSendSeen = true;
        return c.sendData(Record("RTS SEEN"));
      }
      const AppcResult sent = c.sendData(Record("ROW " + std::to_string(i)));
      // Any result other than Ok ends the stream and is handed back. A PartnerError is how the
      // client's send-error arrives here.
      if (sent != AppcResult::Ok) return sent;
      // Flushing after each row lets the client receive rows while the loop still runs. The tests
      // read a first ROW before they request to send or send an error.
      c.flush();
    }
    return AppcResult::Ok;
  }
};

// The test database server: echoes each message; a message of 100 bytes
// asks for 8 replies of 1 MiB.
void EchoDatabaseServer(hostemu::net::DatabaseSession& session) {
  // Serves one session until readMessage yields nothing. A failed write also ends it, which
  // happens when a client leaves in the middle of a reply.
  while (auto message = session.readMessage()) {
    // Exactly 100 bytes is the trigger: 8 replies of 1u << 20 = 1048576 bytes, 8 MiB in all. That
    // is far more than the 4096 bytes the vanishing client reads.
    if (message->size() == 100) {
      for (int i = 0; i < 8; ++i) {
        if (!session.writeMessage(Message(1u << 20))) return;
      }
      continue;
    }
    if (!session.writeMessage(*message)) return;
  }
}

// A missing export records a failure naming it. The null pointer is still returned, so SetUp goes
// on binding the rest.
template <typename Proc>
Proc Bind(platform::ModuleHandle module, const char* name) {
  auto proc = platform::GetProc<Proc>(module, name);
  EXPECT_NE(proc, nullptr) << name;
  return proc;
}

class RouterEndpointsTest : public ::testing::Test {
 protected:
  // The router modules take the user and password from NORVANE_USER and NORVANE_PASSWORD. Tests
  // that change them rely on TearDown unsetting both.
  void SetUp() override {
    setenv("NORVANE_USER", "demo", 1);
    setenv("NORVANE_PASSWORD", "DEMO", 1);
    // Host code writes log lines while tests read them, so both the sink and hostLog() take
    // logMutex.
    hostemu::net::SetHostLogSink([this](std::string_view line) {
      std::lock_guard lock(logMutex);
      log += std::string(line) + "\n";
    });
    const auto dataDir = home.path() / "host";
    {
      // The user must exist in the host's storage before the Host starts. The block releases this
      // database handle before the Host is built on the same directory.
      auto db = hostemu::storage::Database::open(dataDir);
      hostemu::storage::createUser(*db, "DEMO", "DEMO");
    }
    hostemu::HostOptions options{dataDir, false, 0, 0};
    // Refusals are held back only briefly here; the delays' growth is the
    // sign-on guard's own test.
    options.signOnGuard.firstDelay = std::chrono::milliseconds(1);
    options.signOnGuard.longestDelay = std::chrono::milliseconds(4);
    host = std::make_unique<hostemu::Host>(options);
    host->start();
    // The lambda reaches the program through this. The ScriptedProgram member must therefore
    // outlive the host, which the member order below ensures.
    host->servers().registerProgram("SCRIPT", [this](AppcConversation& c) { program(c); });
    host->servers().setDatabaseServer(EchoDatabaseServer);

    // SOCKSYS gets link type 16 and APPCSYS link type 1, the values the first test reads back.
    // DefaultSystem makes SOCKSYS the system an empty name resolves to.
    WriteSystem("SOCKSYS", host->databasePort(), 16);
    WriteSystem("APPCSYS", host->appcPort(), 1);
    platform::WritePrivateProfileString("Router", "DefaultSystem", "SOCKSYS", "router.ini");

    appc = platform::LoadLibrary("Q32APPC.DLL");
    sock = platform::LoadLibrary("RLSOCK.DLL");
    // A module that fails to load stops the test with the loader's last error. TearDown then skips
    // that module, since its handle stays null.
    ASSERT_NE(appc, nullptr) << platform::LastLoadError();
    ASSERT_NE(sock, nullptr) << platform::LastLoadError();
    // Each entry point is looked up once and kept as a typed member; the tests call only these
    // members.
    querySystems = Bind<decltype(&EHNAPPC_QuerySystems)>(appc, "EHNAPPC_QuerySystems");
    extendedAllocate = Bind<decltype(&EHNAPPC_ExtendedAllocate)>(appc, "EHNAPPC_ExtendedAllocate");
    sendData = Bind<decltype(&EHNAPPC_SendData)>(appc, "EHNAPPC_SendData");
    flush = Bind<decltype(&EHNAPPC_Flush)>(appc, "EHNAPPC_Flush");
    prepareToReceive = Bind<decltype(&EHNAPPC_PrepareToReceive)>(appc, "EHNAPPC_PrepareToReceive");
    rqsToSend = Bind<decltype(&EHNAPPC_RqsToSend)>(appc, "EHNAPPC_RqsToSend");
    sendError = Bind<decltype(&EHNAPPC_SendError)>(appc, "EHNAPPC_SendError");
    deallocate = Bind<decltype(&EHNAPPC_Deallocate)>(appc, "EHNAPPC_Deallocate");
    receiveImmediate = Bind<decltype(&EHNAPPC_ReceiveImmediate)>(appc, "EHNAPPC_ReceiveImmediate");
    ebcdicToAscii = Bind<decltype(&EHNDT_EBCDICToASCII)>(appc, "EHNDT_EBCDICToASCII");
    ansiToEbcdic = Bind<decltype(&EHNDT_ANSIToEBCDIC)>(appc, "EHNDT_ANSIToEBCDIC");
    appcCleanup = Bind<decltype(&EHNAPPC_Cleanup)>(appc, "EHNAPPC_Cleanup");
    connectSystemEx = Bind<decltype(&ConnectSystemEx)>(sock, "ConnectSystemEx");
    signon = Bind<decltype(&SignonToServer)>(sock, "SignonToServer");
    send = Bind<decltype(&Send)>(sock, "Send");
    receive = Bind<decltype(&Receive)>(sock, "Receive");
    getStatus = Bind<decltype(&GetStatus)>(sock, "GetStatus");
    disconnect = Bind<decltype(&Disconnect)>(sock, "Disconnect");
  }

  // Both modules are cleaned up before the host stops, and they are unloaded only after that. The
  // function pointers point into the modules, so no call may follow FreeLibrary. The socket
  // module's Cleanup is looked up here because no member holds it.
  void TearDown() override {
    if (appc != nullptr) appcCleanup();
    if (sock != nullptr) platform::GetProc<decltype(&Cleanup)>(sock, "Cleanup")();
    host->stop();
    if (appc != nullptr) platform::FreeLibrary(appc);
    if (sock != nullptr) platform::FreeLibrary(sock);
    hostemu::net::SetHostLogSink({});
    // Clearing the variables leaves the next test to start from SetUp's values, even after a test
    // changed them.
    unsetenv("NORVANE_USER");
    unsetenv("NORVANE_PASSWORD");
  }

  // Writes a section named after the system holding its loopback address with the host's port and
  // its link type.
  static void WriteSystem(const char* name, uint16_t port, int linkType) {
    const std::string address = "127.0.0.1:" + std::to_string(port);
    platform::WritePrivateProfileString(name, "Address", address.c_str(), "router.ini");
    platform::WritePrivateProfileString(name, "LinkType", std::to_string(linkType).c_str(), "router.ini");
  }

  std::string hostLog() {
    std::lock_guard lock(logMutex);
    return log;
  }

  // Asks for program programName on system, APPCSYS unless given. The call writes the conversation
  // id to *conversation and returns the router's result code.
  uint32_t allocate(const char* programName, uint32_t* conversation, const char* system = "APPCSYS") {
    const uint8_t service[4] = {0x30, 0xF0, 0xF8, 0xF3};
    return extendedAllocate(nullptr, 0, 0, 0, system, service, programName, 1, 0, 0, 0, 0, conversation);
  }

  // The request-to-send flag SendData reports is discarded. The result is SendData's own, e.g.
  // EHNAPPC_STATE_CHECK while host data waits to be received.
  uint32_t sendRecord(uint32_t conversation, const std::string& text) {
    const auto record = Record(text);
    uint8_t rts = 0;
    return sendData(nullptr, conversation, static_cast<uint32_t>(record.size()), record.data(), &rts);
  }

  // One receive's outcome: the result code, the what-received indication and the bytes delivered,
  // at most the capacity asked for.
  struct Received {
    uint32_t result = 0;
    uint8_t what = 0;
    std::string bytes;
  };
  // Receives immediately until something other than 7 comes (bounded).
  Received receiveNext(uint32_t conversation, uint32_t capacity = 4096) {
    // Sized to the capacity passed to ReceiveImmediate. A capacity of 6 takes the two
    // record-length bytes plus four more.
    std::vector<uint8_t> buffer(capacity);
    Received got;
    uint16_t count = 0;
    uint8_t rts = 0;
    // Retries, yielding each time, at most 2000000 times. If the host stays silent, the last
    // result stays EHNAPPC_NO_DATA_YET with count 0, so checks fail instead of hanging.
    for (int attempt = 0; attempt < 2000000; ++attempt) {
      got.result = receiveImmediate(nullptr, conversation, 1, capacity, buffer.data(), &got.what, &rts, &count);
      if (got.result != EHNAPPC_NO_DATA_YET) break;
      std::this_thread::yield();
    }
    // count is the number of bytes ReceiveImmediate reported filling, 0 when nothing arrived.
    got.bytes.assign(buffer.begin(), buffer.begin() + count);
    return got;
  }
  // Expects a complete record and returns its text without the two length bytes. A reply shorter
  // than 2 bytes gives "", so the comparison fails rather than substr throwing.
  std::string receiveRecordText(uint32_t conversation) {
    const auto got = receiveNext(conversation);
    EXPECT_EQ(got.result, EHNAPPC_OK);
    EXPECT_EQ(got.what, EHNAPPC_WR_DATA_COMPLETE);
    return got.bytes.size() >= 2 ? got.bytes.substr(2) : "";
  }
  // OK with EHNAPPC_WR_SEND is the turn-around: the host program has handed the client the right
  // to send.
  void expectTurnAround(uint32_t conversation) {
    const auto got = receiveNext(conversation);
    EXPECT_EQ(got.result, EHNAPPC_OK);
    EXPECT_EQ(got.what, EHNAPPC_WR_SEND);
  }
  // Prepare-to-receive hands the turn to the host. ScriptedProgram answers its collected requests
  // only when that indication reaches it.
  void request(uint32_t conversation, const std::string& text) {
    ASSERT_EQ(sendRecord(conversation, text), EHNAPPC_OK);
    ASSERT_EQ(prepareToReceive(nullptr, conversation), EHNAPPC_OK);
  }

  uint32_t signOn(uint8_t serverType, uint32_t* session, const char* system = "SOCKSYS") {
    // Starts at 99, so result == error shows SignonToServer wrote the same code to both outputs.
    uint32_t error = 99;
    const uint32_t result = signon(system, 0, &serverType, session, &error);
    EXPECT_EQ(result, error);
    return result;
  }
  // Sends a message and reads its echo back as the engine's links do:
  // the status first, then exactly the bytes wanted.
  std::vector<uint8_t> roundTrip(uint32_t session, const std::vector<uint8_t>& message) {
    EXPECT_EQ(send(session, message.data(), static_cast<uint32_t>(message.size())), RLSOCK_OK);
    RLSOCK_STATUS status{};
    // Polls the session's status, yielding, until a reply is ready or 2000000 polls have passed.
    for (int i = 0; i < 2000000 && status.ByRcvReady == 0; ++i) {
      EXPECT_EQ(getStatus(session, &status), RLSOCK_OK);
      std::this_thread::yield();
    }
    EXPECT_GT(status.RcvLength, 0);
    // RcvLength may be less than the message while the echo is still arriving. Receive asked for
    // the full size must still deliver all of it.
    EXPECT_LE(status.RcvLength, message.size());
    std::vector<uint8_t> reply(message.size());
    uint32_t count = 0;
    EXPECT_EQ(receive(session, reply.data(), static_cast<uint32_t>(reply.size()), &count), RLSOCK_OK);
    EXPECT_EQ(count, reply.size());
    EXPECT_EQ(getStatus(session, &status), RLSOCK_OK);
    // Zeros after the receive show that nothing beyond the echo was queued on the session.
    EXPECT_EQ(status.RcvLength, 0);
    EXPECT_EQ(status.ByRcvReady, 0);
    return reply;
  }

  testsupport::TempHome home;
  std::mutex logMutex;
  std::string log;
  // Members are destroyed in reverse order, so host goes before program. The registered lambda
  // therefore never calls a destroyed program.
  ScriptedProgram program;
  std::unique_ptr<hostemu::Host> host;
  // Null until SetUp loads the module; TearDown skips cleanup and unloading for a null handle.
  platform::ModuleHandle appc = nullptr;
  platform::ModuleHandle sock = nullptr;
  // Typed entry points bound in SetUp; one stays null if its export was missing.
  decltype(&EHNAPPC_QuerySystems) querySystems = nullptr;
  decltype(&EHNAPPC_ExtendedAllocate) extendedAllocate = nullptr;
  decltype(&EHNAPPC_SendData) sendData = nullptr;
  decltype(&EHNAPPC_Flush) flush = nullptr;
  decltype(&EHNAPPC_PrepareToReceive) prepareToReceive = nullptr;
  decltype(&EHNAPPC_RqsToSend) rqsToSend = nullptr;
  decltype(&EHNAPPC_SendError) sendError = nullptr;
  decltype(&EHNAPPC_Deallocate) deallocate = nullptr;
  decltype(&EHNAPPC_ReceiveImmediate) receiveImmediate = nullptr;
  decltype(&EHNDT_EBCDICToASCII) ebcdicToAscii = nullptr;
  decltype(&EHNDT_ANSIToEBCDIC) ansiToEbcdic = nullptr;
  decltype(&EHNAPPC_Cleanup) appcCleanup = nullptr;
  decltype(&ConnectSystemEx) connectSystemEx = nullptr;
  decltype(&SignonToServer) signon = nullptr;
  decltype(&Send) send = nullptr;
  decltype(&Receive) receive = nullptr;
  decltype(&GetStatus) getStatus = nullptr;
  decltype(&Disconnect) disconnect = nullptr;
};

TEST_F(RouterEndpointsTest, ConfiguredSystemsAreListedWithTheirLinkTypes) {
  uint32_t count = 0;
  char names[320];
  ASSERT_EQ(querySystems(nullptr, &count, names), EHNAPPC_OK);
  // Exactly the two systems SetUp wrote to router.ini.
  ASSERT_EQ(count, 2u);
  // Names come as fixed 10-character fields padded with spaces. "SOCKSYS" plus three spaces, then
  // "APPCSYS" plus three, fill the first 20 bytes.
  EXPECT_EQ(std::string(names, 20), "SOCKSYS   APPCSYS   ");

  struct Case {
    const char* system;
    uint32_t result, linkType;
  };
  // Lookup ignores trailing spaces and case ("APPCSYS   ", "appcsys"). "" falls back to
  // DefaultSystem SOCKSYS with link type 16. An unknown name returns RLSOCK_UNKNOWN_SYSTEM and
  // leaves linkType at 0.
  for (const Case& c : {Case{"SOCKSYS", 0, 16}, Case{"APPCSYS   ", 0, 1}, Case{"appcsys", 0, 1}, Case{"", 0, 16},
                        Case{"NOSUCH", RLSOCK_UNKNOWN_SYSTEM, 0}}) {
    // error starts at 99, so the check shows ConnectSystemEx also writes the code when it
    // succeeds.
    uint32_t linkType = 0, error = 99;
    EXPECT_EQ(connectSystemEx(c.system, &linkType, &error), c.result) << c.system;
    EXPECT_EQ(error, c.result);
    EXPECT_EQ(linkType, c.linkType) << c.system;
  }
}

TEST_F(RouterEndpointsTest, ConversationCarriesRecordsBothWaysWithTurnAround) {
  uint32_t conversation = 0;
  ASSERT_EQ(allocate("SCRIPT", &conversation), EHNAPPC_OK);
  ASSERT_NE(conversation, 0u);
  ASSERT_EQ(flush(nullptr, conversation), EHNAPPC_OK);
  request(conversation, "ECHO HELLO HOST");
  // The first receive takes the record length and 4 bytes, as the engine's
  // links do; the rest of the record follows.
  auto got = receiveNext(conversation, 6);
  // The echo record is 12 bytes: 0x000C, then "HELLO HOST". Capacity 6 takes the length and "HELL"
  // and reports the record incomplete. The next receive returns the other 6 bytes, "O HOST",
  // without a record length.
  EXPECT_EQ(got.what, EHNAPPC_WR_DATA_INCOMPLETE);
  EXPECT_EQ(got.bytes.substr(2), "HELL");
  got = receiveNext(conversation);
  EXPECT_EQ(got.what, EHNAPPC_WR_DATA_COMPLETE);
  EXPECT_EQ(got.bytes, "O HOST");
  expectTurnAround(conversation);
  // Receive in send state is refused at once.
  EXPECT_EQ(receiveNext(conversation).result, EHNAPPC_STATE_CHECK);

  request(conversation, "ECHO AGAIN");
  EXPECT_EQ(receiveRecordText(conversation), "AGAIN");
  // Sending the next request without reading the turn-around first, as the
  // database-server link does.
  request(conversation, "ECHO THIRD");
  // The answer to THIRD still comes through, even though the turn-around for AGAIN was never read.
  EXPECT_EQ(receiveRecordText(conversation), "THIRD");
  EXPECT_EQ(deallocate(nullptr, conversation, 2), EHNAPPC_OK);
  // The first deallocation released the id, so a second one finds no such conversation.
  EXPECT_EQ(deallocate(nullptr, conversation, 2), EHNAPPC_BAD_CONVERSATION);
  // The program ends on a host thread; the bounded wait then expects a normal end (1).
  for (int i = 0; i < 2000000 && program.ended == 0; ++i) std::this_thread::yield();
  EXPECT_EQ(program.ended, 1);
}

TEST_F(RouterEndpointsTest, RequestToSendAndSendErrorReachThePartner) {
  uint32_t conversation = 0;
  ASSERT_EQ(allocate("SCRIPT", &conversation), EHNAPPC_OK);
  request(conversation, "STREAM");
  // A first row shows the stream is running before the client requests to send.
  EXPECT_EQ(receiveRecordText(conversation).substr(0, 4), "ROW ");
  ASSERT_EQ(rqsToSend(nullptr, conversation), EHNAPPC_OK);
  std::string last;
  Received got;
  // Reads until the turn-around or a failure, keeping the text of the last record. Rows sent
  // before the program noticed the request still arrive first.
  for (int i = 0; i < 200000; ++i) {
    got = receiveNext(conversation);
    if (got.result != EHNAPPC_OK || got.what == EHNAPPC_WR_SEND) break;
    last = got.bytes.substr(2);
  }
  EXPECT_EQ(got.what, EHNAPPC_WR_SEND);
  // The record just before the turn-around must be the program's reply to the request to send.
  EXPECT_EQ(last, "RTS SEEN");
  EXPECT_TRUE(program.requestToSendSeen);

  // The host's send-error: result 2, then its message.
  request(conversation, "FAIL");
  // The host's send-error shows up as the result of the next receive, before its message arrives
  // as data.
  EXPECT_EQ(receiveNext(conversation).result, EHNAPPC_PROGRAM_ERROR);
  EXPECT_EQ(receiveRecordText(conversation), "HOST ERROR");
  expectTurnAround(conversation);

  // Our send-error in the middle of a stream: the rest is purged and the
  // host's next send learns of it.
  request(conversation, "STREAM");
  EXPECT_EQ(receiveRecordText(conversation).substr(0, 4), "ROW ");
  uint8_t rts = 0;
  // Sent while the stream is in progress; the program's next sendData then returns PartnerError.
  ASSERT_EQ(sendError(nullptr, conversation, &rts), EHNAPPC_OK);
  request(conversation, "ECHO AFTER ERROR");
  // ERROR SEEN was queued ahead of the new request, so it is answered first.
  EXPECT_EQ(receiveRecordText(conversation), "ERROR SEEN");
  EXPECT_EQ(receiveRecordText(conversation), "AFTER ERROR");
  expectTurnAround(conversation);
}

TEST_F(RouterEndpointsTest, TheHostEndingTheConversationIsSeen) {
  uint32_t conversation = 0;
  ASSERT_EQ(allocate("SCRIPT", &conversation), EHNAPPC_OK);
  request(conversation, "ECHO LAST WORDS");
  // A send while host data waits to be received is refused with EHNAPPC_STATE_CHECK, so this BYE
  // never reaches the program.
  ASSERT_EQ(sendRecord(conversation, "BYE") == EHNAPPC_STATE_CHECK, true);  // data waits to be received
  EXPECT_EQ(receiveRecordText(conversation), "LAST WORDS");
  expectTurnAround(conversation);
  request(conversation, "BYE");
  // The program deallocated normally after BYE, and the client's next receive reports it.
  EXPECT_EQ(receiveNext(conversation).result, EHNAPPC_DEALLOCATED_NORMAL);
  // Once the host has ended the conversation, a send reports the same normal deallocation.
  EXPECT_EQ(sendRecord(conversation, "ANYONE"), EHNAPPC_DEALLOCATED_NORMAL);
  // The client still deallocates to release its conversation id, and that succeeds.
  EXPECT_EQ(deallocate(nullptr, conversation, 2), EHNAPPC_OK);
}

TEST_F(RouterEndpointsTest, AConversationAbandonedMidStreamDisturbsNoOther) {
  // Both conversations run the same ScriptedProgram object. ended therefore reports whichever
  // conversation ends first, and only the abandoned one is ended before the check.
  uint32_t abandoned = 0, bystander = 0;
  ASSERT_EQ(allocate("SCRIPT", &abandoned), EHNAPPC_OK);
  ASSERT_EQ(allocate("SCRIPT", &bystander), EHNAPPC_OK);
  request(abandoned, "STREAM");
  EXPECT_EQ(receiveRecordText(abandoned).substr(0, 4), "ROW ");
  // An abend deallocation while the program is still streaming rows.
  ASSERT_EQ(deallocate(nullptr, abandoned, EHNAPPC_DEALLOCATE_ABEND), EHNAPPC_OK);
  for (int i = 0; i < 2000000 && program.ended == 0; ++i) std::this_thread::yield();
  EXPECT_EQ(program.ended, 2);  // the streaming program learned of the abnormal end

  request(bystander, "ECHO STILL HERE");
  // The bystander's program still answers after the other conversation ends.
  EXPECT_EQ(receiveRecordText(bystander), "STILL HERE");
  expectTurnAround(bystander);
}

TEST_F(RouterEndpointsTest, DatabaseServerOverAConversationAsTheEngineLinkUsesIt) {
  uint32_t conversation = 0;
  // The echoes below show that an allocation of QSERVER reaches the database server set in SetUp.
  ASSERT_EQ(allocate("QSERVER", &conversation), EHNAPPC_OK);
  ASSERT_EQ(flush(nullptr, conversation), EHNAPPC_OK);
  // Neither length is 100, so each message is echoed rather than answered with the 1 MiB replies.
  for (uint32_t length : {40u, 30000u}) {
    // One logical record: the 2-byte record length, then the message.
    const auto message = Message(length, static_cast<uint8_t>(length));
    std::vector<uint8_t> record;
    byteorder::append16be(record, static_cast<uint16_t>(length + 2));
    record.insert(record.end(), message.begin(), message.end());
    uint8_t rts = 0;
    ASSERT_EQ(sendData(nullptr, conversation, static_cast<uint32_t>(record.size()), record.data(), &rts), EHNAPPC_OK);
    ASSERT_EQ(flush(nullptr, conversation), EHNAPPC_OK);
    ASSERT_EQ(prepareToReceive(nullptr, conversation), EHNAPPC_OK);
    // Record length and LL first, then the rest; the turn-around that
    // follows is never read, the next request is sent right away.
    const auto head = receiveNext(conversation, 6);
    EXPECT_EQ(head.what, EHNAPPC_WR_DATA_INCOMPLETE);
    // The head took 6 of the record's length + 2 bytes, so length − 4 remain: 36 for 40, 29996 for
    // 30000.
    const auto rest = receiveNext(conversation, length - 4);
    EXPECT_EQ(rest.what, EHNAPPC_WR_DATA_COMPLETE);
    // Head and rest joined must equal the record sent, record length included.
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.end()),
              [&] {
                std::vector<uint8_t> echoed(head.bytes.begin(), head.bytes.end());
                echoed.insert(echoed.end(), rest.bytes.begin(), rest.bytes.end());
                return echoed;
              }());
  }
  EXPECT_EQ(deallocate(nullptr, conversation, 2), EHNAPPC_OK);
}

TEST_F(RouterEndpointsTest, AllocationFailuresAreReported) {
  // Preset to 77, so the check below shows a failed allocation writes 0.
  uint32_t conversation = 77;
  EXPECT_EQ(allocate("NOSUCHTP", &conversation), EHNAPPC_TP_NOT_AVAILABLE);
  EXPECT_EQ(conversation, 0u);
  // An unknown system name fails the allocation itself.
  EXPECT_EQ(allocate("SCRIPT", &conversation, "NOSUCH"), EHNAPPC_ALLOCATE_FAILED);
  // An APPC allocation sent to the database server's port is refused.
  EXPECT_NE(allocate("SCRIPT", &conversation, "SOCKSYS"), EHNAPPC_OK);
}

TEST_F(RouterEndpointsTest, SocketSessionSignsOnAndExchangesBytesWithCorrectStatus) {
  uint32_t session = 0;
  // Server type 5 is the one the host log names the SQL server, as checked after the round trips.
  ASSERT_EQ(signOn(5, &session), RLSOCK_OK);
  ASSERT_NE(session, 0u);
  // Lengths 20, 4096 and 200000 give fill bytes 20, 0 and 64. The last one is far beyond one
  // receive of 16-bit size.
  for (uint32_t length : {20u, 4096u, 200000u}) {
    const auto message = Message(length, static_cast<uint8_t>(length));
    EXPECT_EQ(roundTrip(session, message), message);
  }
  EXPECT_NE(hostLog().find("user DEMO signed on to the SQL server"), std::string::npos);
  EXPECT_EQ(disconnect(session), RLSOCK_OK);
  // The first disconnect released the session id, so a second disconnect and a later send both
  // report a bad session.
  EXPECT_EQ(disconnect(session), RLSOCK_BAD_SESSION);
  uint8_t byte = 0;
  EXPECT_EQ(send(session, &byte, 1), RLSOCK_BAD_SESSION);
}

TEST_F(RouterEndpointsTest, WrongPasswordIsRefusedWithAClearMessage) {
  platform::ScriptedUiProvider ui;
  // While scope lives, message boxes are recorded in ui instead of shown.
  platform::ScopedUiProvider scope(ui);
  setenv("NORVANE_PASSWORD", "WRONG-PW", 1);
  // Preset to 5 to show a refused sign-on writes 0.
  uint32_t session = 5;
  EXPECT_EQ(signOn(5, &session), RLSOCK_SIGNON_REFUSED);
  EXPECT_EQ(session, 0u);
  uint32_t conversation = 0;
  EXPECT_EQ(allocate("SCRIPT", &conversation), EHNAPPC_SECURITY_NOT_VALID);
  const auto shown = ui.messageBoxes();
  // One box for the refused sign-on and one for the refused allocation.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("refused"), std::string::npos) << shown[0].text;
  // The attempted password appears neither in the message box nor in the host log.
  EXPECT_EQ(shown[0].text.find("WRONG-PW"), std::string::npos);
  EXPECT_NE(hostLog().find("sign-on refused for user DEMO: wrong password"), std::string::npos);
  EXPECT_EQ(hostLog().find("WRONG-PW"), std::string::npos);
}

// Guessing: five wrong passwords in a row disable the user, after which
// the right one is refused too, with the same message; the log has a line
// for the burst and one for the disabling, not one per attempt. Enabling
// the user lets it sign on again.
TEST_F(RouterEndpointsTest, AUserIsDisabledAfterFiveFailedSignOnsInARow) {
  platform::ScriptedUiProvider ui;
  platform::ScopedUiProvider scope(ui);
  uint32_t session = 0;
  setenv("NORVANE_PASSWORD", "GUESS", 1);
  // Five wrong passwords in a row, each refused.
  for (int attempt = 0; attempt < 5; ++attempt) EXPECT_EQ(signOn(5, &session), RLSOCK_SIGNON_REFUSED);
  setenv("NORVANE_PASSWORD", "DEMO", 1);
  // The right password is refused too, because the user is now disabled.
  EXPECT_EQ(signOn(5, &session), RLSOCK_SIGNON_REFUSED);
  uint32_t conversation = 0;
  EXPECT_EQ(allocate("SCRIPT", &conversation), EHNAPPC_SECURITY_NOT_VALID);
  const auto shown = ui.messageBoxes();
  // 7 = five wrong guesses + the right password + the allocation.
  ASSERT_EQ(shown.size(), 7u);
  for (const auto& box : shown) {
    EXPECT_NE(box.text.find("refused by the host: Sign-on refused: user or password not valid."), std::string::npos)
        << box.text;
  }

  const std::string logged = hostLog();
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    // Each search restarts one character past the previous hit, so overlapping occurrences also
    // count.
    for (auto at = logged.find(text); at != std::string::npos; at = logged.find(text, at + 1)) ++n;
    return n;
  };
  // One log line covers all five refusals.
  EXPECT_EQ(count("sign-on refused for user DEMO"), 1u) << logged;
  EXPECT_EQ(count("user DEMO disabled after 5 failed sign-ons in a row"), 1u) << logged;

  // Clearing the sign-on standing of "demo" in the host's storage enables the user again.
  hostemu::storage::SignOnStandings::open(home.path() / "host")->clear("demo");  // hostemu users enable
  EXPECT_EQ(signOn(5, &session), RLSOCK_OK);
  EXPECT_EQ(disconnect(session), RLSOCK_OK);
}

TEST_F(RouterEndpointsTest, CredentialsFileMustBeTheOwnersAlone) {
  platform::ScriptedUiProvider ui;
  platform::ScopedUiProvider scope(ui);
  unsetenv("NORVANE_USER");
  unsetenv("NORVANE_PASSWORD");
  uint32_t session = 0;
  // With no environment variables and no credentials file, there is nothing to sign on with.
  EXPECT_EQ(signOn(6, &session), RLSOCK_NO_CREDENTIALS);  // no file at all

  const auto file = home.write("credentials.ini", "[Signon]\nUser=DEMO\nPassword=DEMO\n");
  ::chmod(file.c_str(), 0644);
  // A file others can read is refused. The second message box, after the one from the missing
  // file, names chmod 600.
  EXPECT_EQ(signOn(6, &session), RLSOCK_NO_CREDENTIALS);
  ASSERT_EQ(ui.messageBoxes().size(), 2u);
  EXPECT_NE(ui.messageBoxes()[1].text.find("chmod 600"), std::string::npos);

  ::chmod(file.c_str(), 0600);
  // Readable only by its owner, but the owner is someone else (only root
  // can give a file away; elsewhere this step is left out).
  if (::chown(file.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0) {
    // Reached only when chown succeeds, i.e. when running as root.
    EXPECT_EQ(signOn(6, &session), RLSOCK_NO_CREDENTIALS);
    ASSERT_EQ(ui.messageBoxes().size(), 3u);
    EXPECT_NE(ui.messageBoxes()[2].text.find("belongs to another user"), std::string::npos);
    // Ownership goes back to the caller so the final sign-on can read the file.
    ASSERT_EQ(::chown(file.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
  }
  EXPECT_EQ(signOn(6, &session), RLSOCK_OK);
}

TEST_F(RouterEndpointsTest, ManySessionsAtOnceAndAVanishingClientDisturbsNoOther) {
  constexpr int kSessions = 12;
  std::vector<uint32_t> sessions(kSessions);
  // All twelve sessions with server type 7 are signed on before any traffic.
  for (auto& session : sessions) ASSERT_EQ(signOn(7, &session), RLSOCK_OK);

  // One client asks for a large reply and disconnects after a few bytes.
  const auto big = Message(100);
  // 100 bytes asks for the 8 × 1 MiB reply. The client takes at most 4096 bytes and then
  // disconnects, so the server's writes fail and its session ends.
  ASSERT_EQ(send(sessions[0], big.data(), 100), RLSOCK_OK);
  std::vector<uint8_t> some(4096);
  uint32_t count = 0;
  ASSERT_EQ(receive(sessions[0], some.data(), 4096, &count), RLSOCK_OK);
  ASSERT_EQ(disconnect(sessions[0]), RLSOCK_OK);

  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 1; i < kSessions; ++i) {
    // Each thread uses only session i. sessions and good are shared by reference; good is atomic.
    threads.emplace_back([&, i] {
      bool same = true;
      for (int round = 0; round < 20; ++round) {
        // Lengths 300 + 10·i + round run from 310 to 429, never 100, so each is echoed. The fill
        // byte is i, so a reply from another session would differ.
        const auto message = Message(300 + i * 10 + round, static_cast<uint8_t>(i));
        // && short-circuits, so after the first mismatch a thread does no more round trips.
        same = same && roundTrip(sessions[i], message) == message;
      }
      if (same) ++good;
    });
  }
  for (auto& thread : threads) thread.join();
  // All 11 remaining sessions must have had 20 good round trips.
  EXPECT_EQ(good, kSessions - 1);
}

TEST_F(RouterEndpointsTest, MalformedBytesCloseOnlyThatConnection) {
  uint32_t bystander = 0;
  ASSERT_EQ(signOn(5, &bystander), RLSOCK_OK);

  // Garbage instead of a sign-on, on both endpoints.
  for (uint16_t port : {host->databasePort(), host->appcPort()}) {
    std::string error;
    // A raw TCP client that bypasses the router modules, so the host receives the bytes exactly as
    // written.
    auto raw = routerwire::ConnectTcp({"127.0.0.1", port}, 5000, &error);
    ASSERT_TRUE(raw.valid()) << error;
    const std::string garbage = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_TRUE(routerwire::SendAll(raw.fd(), reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()));
    uint8_t byte = 0;
    // Reads until the host closes the connection or a read waits 10000 without a byte.
    while (routerwire::ReadExact(raw.fd(), &byte, 1, 10000)) {
    }
  }
  // A signed-on session that sends an impossible datastream length.
  uint32_t session = 0;
  ASSERT_EQ(signOn(5, &session), RLSOCK_OK);
  // An LL of 3 is smaller than the four bytes of LL itself.
  const uint8_t badLength[] = {0x00, 0x00, 0x00, 0x03};
  ASSERT_EQ(send(session, badLength, 4), RLSOCK_OK);
  RLSOCK_STATUS status{};
  // Polls status until the session has something to report, at most 2000000 times.
  for (int i = 0; i < 2000000 && status.ByRcvReady == 0; ++i) getStatus(session, &status);
  EXPECT_EQ(status.ByRcvReady, 1);  // the end of the session is ready to be learned
  uint8_t reply[4];
  uint32_t count = 0;
  // The pending event is the end of the session, not data.
  EXPECT_EQ(receive(session, reply, 4, &count), RLSOCK_CONNECTION_LOST);

  const std::string logged = hostLog();
  EXPECT_NE(logged.find("malformed sign-on"), std::string::npos) << logged;
  EXPECT_NE(logged.find("malformed datastream message from DEMO: length 3"), std::string::npos) << logged;
  const auto message = Message(64);
  // The bystander signed on before the bad connections and still echoes.
  EXPECT_EQ(roundTrip(bystander, message), message);
}

TEST_F(RouterEndpointsTest, HostTextConversionsRoundTripAndReportPositions) {
  const std::string ansi = "Caf\xE9 M\xFCller \x80";  // the euro sign has no CCSID 37 counterpart
  std::vector<uint8_t> host(ansi.size());
  uint32_t missing = 0;
  // Returns the number of bytes converted, all of them. missing counts the one character without a
  // counterpart.
  EXPECT_EQ(ansiToEbcdic(nullptr, host.data(), reinterpret_cast<const uint8_t*>(ansi.data()),
                         static_cast<uint32_t>(ansi.size()), &missing),
            ansi.size());
  EXPECT_EQ(missing, 1u);
  std::vector<uint8_t> oem(ansi.size());
  // Converts all but the last byte, the one that had no counterpart. The result is 0, unlike
  // EHNDT_NO_TABLE below.
  EXPECT_EQ(ebcdicToAscii(nullptr, oem.data(), host.data(), static_cast<uint32_t>(host.size() - 1), nullptr), 0u);
  // The last byte of oem was never written, so the comparison leaves it out.
  EXPECT_EQ(std::string(oem.begin(), oem.end() - 1), "Caf\x82 M\x81ller ");

  platform::WritePrivateProfileString("Router", "HostCCSID", "500", "router.ini");
  appcCleanup();  // the router reads its configuration anew
  EXPECT_EQ(ebcdicToAscii(nullptr, oem.data(), host.data(), 4, nullptr), 0u);  // another Latin-1 host page
  platform::WritePrivateProfileString("Router", "HostCCSID", "1208", "router.ini");  // UTF-8: no single-byte table
  appcCleanup();
  // With no single-byte table for this page, the conversion returns EHNDT_NO_TABLE.
  EXPECT_EQ(ebcdicToAscii(nullptr, oem.data(), host.data(), 4, nullptr), EHNDT_NO_TABLE);
  // Restores HostCCSID 37 and makes the module read it again.
  platform::WritePrivateProfileString("Router", "HostCCSID", "37", "router.ini");
  appcCleanup();
}

TEST(HostProgramTest, StartsWithTheSamplePrintsItsEndpointsAndStopsOnSigterm) {
  testsupport::TempHome home;
  const auto program = testsupport::BinDir() / "hostemu";
  const std::string dataDir = (home.path() / "data").string();
  int out[2];
  // A pipe for the child's standard output, so the parent can read the endpoint lines it prints.
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child points standard output at the pipe and runs the program. _exit(127) is reached only
  // if execl returns.
  if (child == 0) {
    ::dup2(out[1], 1);
    ::execl(program.c_str(), "hostemu", "--data", dataDir.c_str(), "--sample", "--db-port", "0", "--appc-port", "0",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  char chunk[256];
  // Reads until two lines have arrived, the wait for output fails, or read returns 0 or an error.
  while (std::count(printed.begin(), printed.end(), '\n') < 2 && routerwire::WaitReadable(out[0], 300000) > 0) {
    const ssize_t got = ::read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    printed.append(chunk, static_cast<std::size_t>(got));
  }
  const auto dbAt = printed.find("database-server 127.0.0.1:");
  const auto appcAt = printed.find("\nappc 127.0.0.1:");
  // The database-server line must be the very first output.
  EXPECT_EQ(dbAt, 0u) << printed;
  EXPECT_NE(appcAt, std::string::npos) << printed;
  if (appcAt != std::string::npos) {
    // The endpoint really listens.
    const uint16_t port = static_cast<uint16_t>(std::stoi(printed.substr(appcAt + 16)));
    std::string error;
    EXPECT_TRUE(routerwire::ConnectTcp({"127.0.0.1", port}, 5000, &error).valid()) << error;
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // After SIGTERM the program must exit normally with status 0, not be killed by the signal.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(out[0]);
}

}  // namespace
