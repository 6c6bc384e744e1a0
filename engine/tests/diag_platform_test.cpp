// The platform facilities the diagnostics connection stands on: named
// events, registered messages posted to a thread of another process, and
// local automation servers. Each is fed malformed input from a raw socket
// as well as its proper client.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/automation.h"
#include "platform/byte_order.h"
#include "platform/data_root.h"
#include "platform/messages.h"
#include "platform/named_event.h"
#include "platform/remote_messages.h"
#include "testsupport/temp_home.h"

namespace {

// Both automation tests register their server under this class id, and it also names the server's
// socket file in the ipc folder.
constexpr const char* kClassId = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// Sends raw bytes to a socket of the ipc folder and returns what came back
// before the other side closed (or after a second).
std::string SendRaw(const std::string& file, const std::string& bytes) {
  const std::string path = (platform::DataRoot() / "ipc" / file).string();
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most one byte less than the path field is copied, so the path
  // always keeps its terminating zero; a longer path would be cut and the connect would fail.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return "no connection";
  }
  // MSG_NOSIGNAL turns a write to a peer that has already closed into an error instead of SIGPIPE
  // ending the test process.
  send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // Closing the write side gives the server end-of-file after the last byte, so it can tell that a
  // frame shorter than its length prefix has ended.
  shutdown(s, SHUT_WR);
  timeval limit{3, 0};
  // With a three-second receive timeout, the loop below cannot block forever on a server that
  // neither answers nor closes.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  char chunk[64];
  ssize_t n;
  while ((n = recv(s, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<std::size_t>(n));
  close(s);
  return answer;
}

// Four bytes, least significant first. For example, 1 + 12 + 16 = 29 gives the bytes 1D 00 00 00.
std::string Le32(uint32_t v) {
  uint8_t bytes[4];
  byteorder::write32le(bytes, v);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(NamedEvent, ResetsAutomaticallyAndReachesOtherProcesses) {
  testsupport::TempHome home;
  platform::EventHandle event = platform::CreateEvent("Q32TF-TEST", false);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_TIMEOUT);
  EXPECT_TRUE(platform::SetEvent(event));
  // The event resets automatically, so a second set before any wait adds nothing: one wait takes
  // the signal and the next one times out.
  EXPECT_TRUE(platform::SetEvent(event));  // already signalled: stays one signal
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(platform::WaitForSingleObject(event, 10), platform::WAIT_TIMEOUT);

  // The child finds the event only by its name, which shows that the name reaches across
  // processes. Its exit code tells whether both the open and the set succeeded.
  const pid_t child = fork();
  if (child == 0) {
    platform::EventHandle other = platform::OpenEvent("Q32TF-TEST");
    _exit(other != nullptr && platform::SetEvent(other) ? 0 : 1);
  }
  // The parent's wait returns only once the child has set the event, or after ten seconds.
  EXPECT_EQ(platform::WaitForSingleObject(event, 10000), platform::WAIT_OBJECT_0);
  int status = -1;
  waitpid(child, &status, 0);
  // A raw wait status of zero means the child exited normally with code 0.
  EXPECT_EQ(status, 0);

  EXPECT_TRUE(platform::CloseEvent(event));
  // The creator's handle was the only one, so closing it removes the name.
  EXPECT_EQ(platform::OpenEvent("Q32TF-TEST"), nullptr);  // gone with its creator
  // A name must be non-empty and no longer than kMaxEventName.
  EXPECT_EQ(platform::CreateEvent("", false), nullptr);
  EXPECT_EQ(platform::CreateEvent(std::string(platform::kMaxEventName + 1, 'x'), false), nullptr);
  EXPECT_EQ(platform::WaitForSingleObject(nullptr, 0), platform::WAIT_FAILED);
}

TEST(RemoteMessages, ARegisteredMessageArrivesUnderTheReceiversOwnId) {
  testsupport::TempHome home;
  auto endpoint = platform::RemoteMessageEndpoint::Open();
  ASSERT_NE(endpoint, nullptr);
  // The endpoint is addressed by the system thread id of the thread that opened it, and messages
  // posted to it reach that thread's queue.
  EXPECT_EQ(endpoint->threadId(), platform::SystemThreadId());
  bool posted = false;
  std::thread other([&] { posted = platform::PostRemoteThreadMessage(endpoint->threadId(), "VLDiagWinMsg", 2, -7); });
  other.join();
  ASSERT_TRUE(posted);
  platform::MSG message;
  ASSERT_TRUE(platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE));
  // Only the name travels, and the receiver turns it into its own registered message id.
  EXPECT_EQ(message.message, platform::RegisterWindowMessage("VLDiagWinMsg"));
  EXPECT_EQ(message.wParam, 2u);
  EXPECT_EQ(message.lParam, -7);

  // A post is refused when no endpoint exists for the thread id, when the name is empty or 256
  // characters long, and once the endpoint has been destroyed.
  EXPECT_FALSE(platform::PostRemoteThreadMessage(endpoint->threadId() + 1, "VLDiagWinMsg", 1, 0));
  EXPECT_FALSE(platform::PostRemoteThreadMessage(endpoint->threadId(), "", 1, 0));
  EXPECT_FALSE(platform::PostRemoteThreadMessage(endpoint->threadId(), std::string(256, 'm'), 1, 0));
  endpoint.reset();
  EXPECT_FALSE(platform::PostRemoteThreadMessage(platform::SystemThreadId(), "VLDiagWinMsg", 1, 0));
}

TEST(RemoteMessages, MalformedFramesAreRefusedAndTheEndpointGoesOn) {
  testsupport::TempHome home;
  auto endpoint = platform::RemoteMessageEndpoint::Open();
  ASSERT_NE(endpoint, nullptr);
  // The endpoint listens on a socket file named after its thread id.
  const std::string file = "thread-" + std::to_string(endpoint->threadId()) + ".sock";
  const std::string name = "VLDiagWinMsg";
  const std::string params(16, '\0');
  // A well-formed frame is a 32-bit length, one name-length byte, the name, then 16 parameter
  // bytes. "VLDiagWinMsg" has 12 characters, so its length is 1 + 12 + 16 = 29.
  const std::string malformed[] = {
      "",
      Le32(2) + "ab",                                            // shorter than any message
      Le32(0xFFFFFFFF),                                          // absurd length
      Le32(1 + 12 + 16) + std::string(1, '\0') + name + params,  // empty name
      Le32(1 + 12 + 15) + std::string(1, '\x0c') + name + params.substr(1),  // parameters cut
      Le32(1 + 12 + 17) + std::string(1, '\x0c') + name + params + "x",     // bytes after the end
      Le32(1 + 12 + 16) + std::string(1, '\xff') + name + params,  // name longer than the frame
      Le32(100) + "short",                                        // frame cut
  };
  // A single byte 1 is the endpoint's acknowledgement, and no malformed frame may earn it.
  for (const std::string& bytes : malformed) EXPECT_NE(SendRaw(file, bytes), std::string(1, '\1'));
  platform::MSG message;
  EXPECT_FALSE(platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE));

  // The same endpoint still accepts and queues a proper frame after all the refused ones.
  EXPECT_EQ(SendRaw(file, Le32(1 + 12 + 16) + std::string(1, '\x0c') + name + params), std::string(1, '\1'));
  EXPECT_TRUE(platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE));
}

// A server on its own thread that echoes what it received into the
// by-reference argument and a status the test chooses.
class EchoServer {
 public:
  EchoServer() {
    // The handler records every call, writes 1234 into each by-reference 32-bit integer, and fails
    // dispatch id 99 while still recording it.
    server_ = platform::AutomationServer::Register(kClassId, [this](int32_t dispId, std::vector<platform::Variant>& a) {
      calls_.push_back({dispId, a});
      for (auto& argument : a) {
        if (argument.vt == (platform::VT_BYREF | platform::VT_I4)) argument.lVal = 1234;
      }
      return dispId == 99 ? platform::E_FAIL : platform::S_OK;
    });
    // Serve is called with 50 over and over until stop_ is set, so the destructor's join waits for
    // at most one Serve call to return.
    if (server_) thread_ = std::thread([this] {
      while (!stop_) server_->Serve(50);
    });
  }
  ~EchoServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Running() const { return server_ != nullptr; }
  struct Call {
    int32_t dispId;
    std::vector<platform::Variant> arguments;
  };
  // The server thread fills this without a lock, so the test reads it only after Invoke has
  // returned.
  std::vector<Call> calls_;  // read after the client's call returned

 private:
  std::unique_ptr<platform::AutomationServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Automation, CallsCarryEveryArgumentTypeAndTheReferenceComesBack) {
  testsupport::TempHome home;
  std::unique_ptr<platform::IDispatch> object;
  // Creating an instance needs CoInitialize first. A second CoInitialize returns S_FALSE, and the
  // CoUninitialize after it balances only one of the two, so the thread stays initialized.
  EXPECT_EQ(platform::CoCreateInstance(kClassId, platform::CLSCTX_LOCAL_SERVER, &object), platform::CO_E_NOTINITIALIZED);
  ASSERT_EQ(platform::CoInitialize(), platform::S_OK);
  EXPECT_EQ(platform::CoInitialize(), platform::S_FALSE);
  platform::CoUninitialize();
  // No server is running yet, so the class id is not registered.
  EXPECT_EQ(platform::CoCreateInstance(kClassId, platform::CLSCTX_LOCAL_SERVER, &object),
            platform::REGDB_E_CLASSNOTREG);
  {
    EchoServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(platform::CoCreateInstance(kClassId, platform::CLSCTX_LOCAL_SERVER, &object), platform::S_OK);
    int32_t cookie = 0;
    std::vector<uint8_t> bytes(8648);
    // A byte pattern that varies from position to position, e.g. byte 40 is 280 mod 256 = 24, so
    // the server cannot match the array by size alone.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::vector<platform::Variant> arguments{
        platform::Variant::ByRefI4(&cookie), platform::Variant::Bstr(platform::AnsiToWide("M\xFCller \x80")),
        platform::Variant::Bool(1), platform::Variant::ByteArray(bytes), platform::Variant::I4(-2)};
    EXPECT_EQ(object->Invoke(2, arguments), platform::S_OK);
    EXPECT_EQ(cookie, 1234);
    EXPECT_EQ(object->Invoke(99, arguments), platform::E_FAIL);
    ASSERT_EQ(server.calls_.size(), 2u);
    const auto& got = server.calls_[0].arguments;
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].vt, platform::VT_BYREF | platform::VT_I4);
    // The expectations show that AnsiToWide maps 0xFC to U+00FC and 0x80 to U+20AC.
    EXPECT_EQ(got[1].bstrVal, u"M\u00FCller \u20AC");
    EXPECT_EQ(platform::WideToUtf8(got[1].bstrVal), "M\xC3\xBCller \xE2\x82\xAC");
    EXPECT_EQ(got[2].boolVal, 1);
    EXPECT_EQ(got[3].bytes, bytes);
    EXPECT_EQ(got[4].lVal, -2);
  }
  // The server has gone: its class is no longer registered.
  std::vector<platform::Variant> none;
  // Once the server object is destroyed, the existing proxy reports a disconnection and the class
  // id is unregistered again.
  EXPECT_EQ(object->Invoke(1, none), platform::RPC_E_DISCONNECTED);
  EXPECT_EQ(platform::CoCreateInstance(kClassId, platform::CLSCTX_LOCAL_SERVER, &object),
            platform::REGDB_E_CLASSNOTREG);
  // Balances the CoInitialize that was still outstanding.
  platform::CoUninitialize();
}

TEST(Automation, MalformedCallsAreDroppedAndTheServerGoesOn) {
  testsupport::TempHome home;
  EchoServer server;
  ASSERT_TRUE(server.Running());
  const std::string file = std::string("class-") + kClassId + ".sock";
  // A call frame is the payload's 32-bit length followed by the payload, which starts with the
  // dispatch id.
  auto call = [](const std::string& payload) { return Le32(static_cast<uint32_t>(payload.size())) + payload; };
  const std::string dispId = Le32(3);
  const std::string malformed[] = {
      Le32(0xFFFFFFF0),                                               // frame larger than allowed
      call(""),                                                       // no dispatch id
      call(dispId + "\x01"),                                          // count cut
      call(dispId + std::string("\x41\x00", 2)),                      // more than 64 arguments
      call(dispId + std::string("\x01\x00\x03\x00", 4) + "ab"),       // integer cut
      call(dispId + std::string("\x01\x00\x08\x00", 4) + Le32(0x7FFFFFFF)),  // string longer than the frame
      call(dispId + std::string("\x01\x00\x11\x20", 4) + Le32(100) + "xy"),  // array longer than the frame
      call(dispId + std::string("\x01\x00\x09\x00", 4) + Le32(0)),    // unknown type
      call(dispId + std::string("\x00\x00", 2) + "tail"),             // bytes after the arguments
  };
  // A malformed call gets no reply at all: the connection closes empty and the handler never runs.
  for (const std::string& bytes : malformed) EXPECT_EQ(SendRaw(file, bytes), "") << bytes.size();
  EXPECT_TRUE(server.calls_.empty());
  // A well-formed call on a raw connection still gets its answer.
  const std::string answer = SendRaw(file, call(dispId + std::string("\x01\x00\x03\x00", 4) + Le32(5)));
  // The reply uses the same framing: a length of 6, then six payload bytes.
  EXPECT_EQ(answer, Le32(6) + Le32(0) + std::string("\0\0", 2));
  EXPECT_EQ(server.calls_.size(), 1u);
}

}  // namespace
