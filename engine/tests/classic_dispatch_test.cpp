// The dispatcher of EHNTF_STF through the loaded module: every pointer
// check in its order and before anything is written, unknown conversation
// ids, unknown function codes, TF_END_WINDOW, and the request length.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "classic_host.h"
#include "net/host_log.h"
#include "platform/registry.h"

using namespace classic_test;

namespace {

// Three pages: writable, read-only, inaccessible.
class Pages {
 public:
  // All three pages come from one private anonymous mapping; the protections of the second and
  // third pages are then narrowed. A pointer just below the second page can therefore be written
  // only up to the page boundary.
  Pages() {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    base_ = static_cast<uint8_t*>(mmap(nullptr, page_ * 3, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page_, page_, PROT_READ);
    mprotect(base_ + 2 * page_, page_, PROT_NONE);
  }
  ~Pages() { munmap(base_, page_ * 3); }
  // writableEnd(n) leaves exactly n writable bytes before the read-only page. For example,
  // writableEnd(10) offers 10 bytes against the declared buffer length of 100000.
  uint8_t* writableEnd(std::size_t bytes) { return base_ + page_ - bytes; }
  uint8_t* readOnly() { return base_ + page_; }
  uint8_t* none() { return base_ + 2 * page_; }

 private:
  std::size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

// These sentinels are reset before every case and compared afterwards; any change would show that
// a rejected call wrote an output.
struct Outputs {
  uint8_t* address = reinterpret_cast<uint8_t*>(0x77);
  int32_t length = 77;
  int32_t second = 77;
};

}  // namespace

// Each case spoils one pointer, or two to show which check wins, and expects that pointer's return
// code. The sentinels in out must come back untouched, so a rejected call writes through none of
// its output pointers, not even the good ones.
TEST(DispatcherTest, PointerChecksInOrderWithNothingWritten) {
  ClassicHost host;
  Pages pages;
  EHNTF_STF_PROC stf = host.stf();
  uint32_t conversation = 0;
  std::vector<uint8_t> buffer(4096);
  Outputs out;
  // Both pointers alias the start of the read-only page: reads succeed but a write would fault.
  // The dispatcher has to reject them without trying to write.
  auto* roAddress = reinterpret_cast<uint8_t**>(pages.readOnly());
  auto* roInt = reinterpret_cast<int32_t*>(pages.readOnly());

  struct Case {
    const char* what;
    uint8_t function;
    uint8_t* buffer;
    uint8_t** address;
    int32_t* length;
    int32_t* second;
    uint32_t* conversation;
    uint32_t rc;
  };
  // In "short buffer before a bad length", the length and second-code pointers are read-only as
  // well, yet TF_RC_BAD_BUFFER comes back, so the buffer is checked first. TF_END_WINDOW still
  // goes through the buffer and length checks. TF_START_REQUEST rejects a read-only conversation
  // id.
  const Case cases[] = {
      {"short buffer", TF_GET_FIELD, pages.writableEnd(4095), &out.address, &out.length, &out.second, &conversation,
       TF_RC_BAD_BUFFER},
      {"short buffer before a bad length", TF_START_REQUEST, pages.writableEnd(100), &out.address, roInt, roInt,
       &conversation, TF_RC_BAD_BUFFER},
      {"read-only return address", TF_GET_FIELD, buffer.data(), roAddress, &out.length, &out.second, &conversation,
       TF_RC_BAD_RETURN_ADDRESS},
      {"read-only return length", TF_GET_FIELD, buffer.data(), &out.address, roInt, &out.second, &conversation,
       TF_RC_BAD_RETURN_LENGTH},
      {"read-only second code", TF_GET_FIELD, buffer.data(), &out.address, &out.length, roInt, &conversation,
       TF_RC_BAD_SECOND_CODE},
      {"end window with a short buffer", TF_END_WINDOW, pages.writableEnd(10), &out.address, &out.length, &out.second,
       &conversation, TF_RC_BAD_BUFFER},
      {"end window with a read-only length", TF_END_WINDOW, buffer.data(), &out.address, roInt, &out.second,
       &conversation, TF_RC_BAD_RETURN_LENGTH},
      {"unreadable conversation id", TF_GET_FIELD, buffer.data(), &out.address, &out.length, &out.second,
       reinterpret_cast<uint32_t*>(pages.none()), TF_RC_BAD_CONVID_POINTER},
      {"start with a read-only conversation id", TF_START_REQUEST, buffer.data(), &out.address, &out.length,
       &out.second, reinterpret_cast<uint32_t*>(pages.readOnly()), TF_RC_BAD_CONVID_POINTER},
      {"null conversation id", TF_GET_FIELD, buffer.data(), &out.address, &out.length, &out.second, nullptr,
       TF_RC_BAD_CONVID_POINTER},
  };
  for (const Case& c : cases) {
    out = Outputs{};
    // The declared buffer length, the request length and the null window and callback are the same
    // for every case, so only the pointers in the case decide the result.
    const uint32_t rc = stf(nullptr, nullptr, c.conversation, c.function, c.buffer, 100000, 20, kSystem, 0,
                            c.address, c.length, c.second);
    EXPECT_EQ(rc, c.rc) << c.what;
    // The address sentinel is an invalid pointer, so this compares only the pointer value and
    // never dereferences it.
    EXPECT_EQ(out.address, reinterpret_cast<uint8_t*>(0x77)) << c.what;
    EXPECT_EQ(out.length, 77) << c.what;
    EXPECT_EQ(out.second, 77) << c.what;
  }
}

TEST(DispatcherTest, ConversationIdsFunctionCodesAndEndWindow) {
  ClassicHost host;
  uint32_t none = 0;
  EXPECT_EQ(host.call(none, TF_GET_FIELD).rc, TF_RC_UNKNOWN_CONVERSATION);
  EXPECT_EQ(host.call(none, TF_END_CONVERSATION).rc, TF_RC_UNKNOWN_CONVERSATION);
  // The test expects even TF_START_REQUEST to fail with a nonzero id that no start handed out. A
  // zero id is what makes a start create a new conversation.
  uint32_t unknown = 0x4711;
  const std::string request = "SELECT * FROM TESTLIB/CUST";
  std::memcpy(host.buffer(), request.data(), request.size());
  EXPECT_EQ(host.call(unknown, TF_START_REQUEST, static_cast<int32_t>(request.size())).rc,
            TF_RC_UNKNOWN_CONVERSATION);

  // A known conversation survives an unknown function code.
  uint32_t conversation = 0;
  ASSERT_EQ(host.start(conversation, request).rc, TF_RC_OK);
  // Codes 8 and 0 are rejected, but the conversation stays usable: fields() still reads the two
  // CUST field descriptions, ID and NAME.
  EXPECT_EQ(host.call(conversation, 8).rc, TF_RC_BAD_FUNCTION);
  EXPECT_EQ(host.call(conversation, 0).rc, TF_RC_BAD_FUNCTION);
  EXPECT_EQ(host.fields(conversation).size(), 2u);

  // A known id starts a new request on the same conversation; only the
  // first nRequestLength bytes count, whatever follows them in the buffer.
  const std::string longer = "SELECT * FROM TESTLIB/ORDERSXXXXXXXXXXXXXXXXXXXXXXXX";
  std::memcpy(host.buffer(), longer.data(), longer.size());
  const uint32_t before = conversation;
  // A length of 28 covers exactly "SELECT * FROM TESTLIB/ORDERS", so the trailing X characters are
  // ignored. The id stays the same because the start reuses the known conversation.
  const CallResult restarted = host.call(conversation, TF_START_REQUEST, 28);
  EXPECT_EQ(restarted.rc, TF_RC_OK) << restarted.text();
  EXPECT_EQ(conversation, before);
  // ORDERS holds two rows and CUST three, so two records prove the restarted request read ORDERS.
  EXPECT_EQ(host.records(conversation, 0x01).size(), 2u);

  // TF_END_WINDOW ends the window's conversations only.
  EHNTF_STF_PROC stf = host.stf();
  std::vector<uint8_t> buffer(4096);
  uint8_t* address = nullptr;
  int32_t length = 0;
  int32_t second = 0;
  // These handles only need to differ from the helper's own window handle, so that conversations
  // can be told apart per window.
  auto* other = reinterpret_cast<platform::HWND>(0x9999);
  uint32_t otherConversation = 0;
  std::memcpy(buffer.data(), request.data(), request.size());
  ASSERT_EQ(stf(other, nullptr, &otherConversation, TF_START_REQUEST, buffer.data(), 4096,
                static_cast<int32_t>(request.size()), kSystem, 0, &address, &length, &second),
            TF_RC_OK);
  uint32_t ignored = 0;
  auto* stranger = reinterpret_cast<platform::HWND>(0x5555);
  // Ending a window that has no conversations still returns TF_RC_OK, even with a zero buffer
  // length and a null system.
  EXPECT_EQ(stf(stranger, nullptr, &ignored, TF_END_WINDOW, buffer.data(), 0, 0, nullptr, 0, &address, &length,
                &second),
            TF_RC_OK);
  EXPECT_EQ(stf(other, nullptr, &ignored, TF_END_WINDOW, buffer.data(), 0, 0, nullptr, 0, &address, &length, &second),
            TF_RC_OK);
  // After its window ended, the second window's id is unknown.
  EXPECT_EQ(stf(other, nullptr, &otherConversation, TF_GET_FIELD, buffer.data(), 4096, 0, kSystem, 0, &address,
                &length, &second),
            TF_RC_UNKNOWN_CONVERSATION);
  EXPECT_EQ(host.call(conversation, TF_END_REQUEST).rc, TF_RC_OK);  // the first window's conversation lives on
  EXPECT_EQ(host.call(conversation, TF_END_CONVERSATION).rc, TF_RC_OK);
}

TEST(DispatcherTest, AFailedFirstStartLeavesNoConversation) {
  ClassicHost host;
  struct Case {
    const char* system;
    uint32_t rc;
    const char* text;  // the message returned with the code
  };
  // The lower-case keyword is rejected with no message text. A well-formed name missing from
  // router.ini reaches the connect step, whose message lists the configured systems.
  const Case cases[] = {
      {"system(CLASSIC)", TF_RC_BAD_SYSTEM, ""},
      {"SYSTEM(NOWHERE)", TF_RC_CONNECT_FAILED, "unknown system 'NOWHERE'; configured systems: "},
  };
  const std::string request = "SELECT * FROM TESTLIB/CUST";
  for (const Case& c : cases) {
    std::memcpy(host.buffer(), request.data(), request.size());
    uint32_t conversation = 0;
    const CallResult r = host.call(conversation, TF_START_REQUEST, static_cast<int32_t>(request.size()), 0, c.system);
    EXPECT_EQ(r.rc, c.rc) << c.system;
    // A failed first start leaves the caller's id at 0, so no half-made conversation can be used
    // or ended.
    EXPECT_EQ(conversation, 0u) << c.system;
    EXPECT_EQ(r.address, host.buffer());
    // The message text comes back in the caller's buffer; its size is the returned length.
    const std::string text(reinterpret_cast<const char*>(host.buffer()), static_cast<std::size_t>(r.length));
    // The check is a prefix match because the list of configured systems follows the text; the
    // empty prefix of the first case always matches.
    EXPECT_TRUE(text.starts_with(c.text)) << text;
  }
  // The default system ("SYSTEM()" or none) is the router's.
  for (const char* system : {"SYSTEM()", static_cast<const char*>(nullptr)}) {
    std::memcpy(host.buffer(), request.data(), request.size());
    uint32_t conversation = 0;
    EXPECT_EQ(host.call(conversation, TF_START_REQUEST, static_cast<int32_t>(request.size()), 0, system).rc,
              TF_RC_OK);
    host.end(conversation);
  }
}

TEST(DispatcherTest, PreferredServerChoosesTheDatabaseServerOverAppc) {
  std::mutex mutex;
  std::vector<std::string> log;
  // The mutex guards the collected lines, because the host may log while the test reads them.
  hostemu::net::SetHostLogSink([&](std::string_view line) {
    std::lock_guard lock(mutex);
    log.emplace_back(line);
  });
  {
    // The host lives in an inner scope, so it is destroyed before the sink that appends to log is
    // cleared.
    ClassicHost host;
    const auto programs = [&] {
      std::lock_guard lock(mutex);
      std::string all;
      for (const std::string& line : log) all += line + "\n";
      return all;
    };
    uint32_t conversation = 0;
    ASSERT_EQ(host.start(conversation, "SELECT * FROM TESTLIB/CUST").rc, TF_RC_OK);
    host.end(conversation);
    // Before the registry value exists, the log must hold the marker text and no QSERVER line.
    EXPECT_NE(programs().find("x'30F0F1F6'"), std::string::npos) << programs();
    EXPECT_EQ(programs().find("QSERVER"), std::string::npos) << programs();

    // The value lives below the installation key that VLRGPATH reports.
    ASSERT_TRUE(platform::RegWriteBinary(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion\\Q32TFW",
                                         "PreferredServer", {0}));
    conversation = 0;
    // The outcome of this start is not asserted; only the log matters here. The conversation is
    // ended only when an id came back.
    host.start(conversation, "SELECT * FROM TESTLIB/CUST");
    if (conversation != 0) host.call(conversation, TF_END_CONVERSATION);
    EXPECT_NE(programs().find("QSERVER"), std::string::npos) << programs();
  }
  hostemu::net::SetHostLogSink({});
}
