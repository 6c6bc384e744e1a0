// The trace and the diagnostics connection are observers: the same calls
// through the real engine module give the same results and outputs with
// both facilities on as with both off. With the host stand-in running, the
// calls are real reads over both stream kinds; without it, the calls that
// need no host.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/ehntf.h"
#include "diag_programs.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "testsupport/temp_home.h"

namespace {

// Installation key under which TurnFacilitiesOn writes the trace file name and the module values.
const std::string kInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";

// What a caller sees of one call.
struct Outcome {
  uint32_t rc = 0;
  // The router id is mapped through Caller::Ordinal, and 0 stays 0.
  uint32_t conversation = 0;  // in order of appearance, so that router ids need not repeat
  // Preset to -1 by Caller::Call, so a call that leaves it untouched shows -1.
  int32_t returnLength = 0;
  int32_t second = 0;
  std::string returned;
  // The defaulted comparison covers every field, so ExpectSame fails on any difference, including
  // the returned bytes.
  bool operator==(const Outcome&) const = default;
};

// Used in failure messages. It prints only the size of the returned data and switches back to
// decimal after the hex fields.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "rc " << std::hex << o.rc << " conv " << o.conversation << " len " << std::dec << o.returnLength
             << " second " << o.second << " data " << o.returned.size() << " bytes";
}

class Caller {
 public:
  // If either the load or the lookup fails, Loaded is false and RunCalls returns no outcomes.
  Caller() {
    module_ = platform::LoadLibrary("Q32TFW.DLL");
    if (module_ != nullptr) stf_ = platform::GetProc<EHNTF_STF_PROC>(module_, "EHNTF_STF");
  }
  ~Caller() {
    if (module_ != nullptr) platform::FreeLibrary(module_);
  }
  bool Loaded() const { return stf_ != nullptr; }

  // Copies the request into the 4096-byte buffer_ and passes its size as the request length, with
  // the fixed window, a null callback and buffer length 4096. The request must not exceed 4096
  // bytes.
  Outcome Call(uint8_t function, uint32_t* convId, const std::string& request = "", const char* system = nullptr,
               uint8_t conversion = 0) {
    std::memcpy(buffer_, request.data(), request.size());
    uint8_t* returned = nullptr;
    int32_t length = -1;
    int32_t second = -1;
    Outcome o;
    o.rc = stf_(window_, nullptr, convId, function, buffer_, sizeof buffer_, static_cast<int32_t>(request.size()),
                system, conversion, &returned, &length, &second);
    // Reads the id after the call, so an id the call wrote is the one mapped.
    o.conversation = Ordinal(*convId);
    o.returnLength = length;
    o.second = second;
    // Takes bytes from the returned address only when it is non-null and the length is from 1 to
    // 4096.
    if (returned != nullptr && length > 0 && length <= static_cast<int32_t>(sizeof buffer_)) {
      o.returned.assign(reinterpret_cast<const char*>(returned), static_cast<std::size_t>(length));
    }
    return o;
  }

  // Calls whose pointers the dispatcher refuses.
  uint32_t CallWith(uint8_t function, uint8_t* buffer, int32_t* returnLength) {
    uint32_t convId = 0;
    uint8_t* returned = nullptr;
    int32_t second = 0;
    // Sends request length 0 and a null system while always claiming 4096 bytes, so only the given
    // buffer and return-length pointer decide the outcome.
    return stf_(window_, nullptr, &convId, function, buffer, 4096, 0, nullptr, 0, &returned, returnLength, &second);
  }

 private:
  // The first new id gets 1, the next 2, and so on. try_emplace keeps an existing entry, so a
  // repeated id keeps its number. For example, 0x9A, 0x9A, 0x3C give 1, 1, 2. Each RunCalls uses a
  // new Caller, so numbering restarts per run.
  uint32_t Ordinal(uint32_t id) {
    if (id == 0) return 0;
    auto [it, inserted] = ordinals_.try_emplace(id, static_cast<uint32_t>(ordinals_.size() + 1));
    return it->second;
  }

  platform::ModuleHandle module_ = nullptr;
  EHNTF_STF_PROC stf_ = nullptr;
  platform::HWND window_ = reinterpret_cast<platform::HWND>(uintptr_t{0x5150});
  uint8_t buffer_[4096] = {};
  std::map<uint32_t, uint32_t> ordinals_;
};

// A page followed by one that cannot be touched: a buffer shorter than 4096.
class ShortBuffer {
 public:
  // Maps two read-write pages, then makes the second one inaccessible.
  ShortBuffer() {
    const std::size_t page = static_cast<std::size_t>(getpagesize());
    base_ = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page, page, PROT_NONE);
  }
  ~ShortBuffer() { munmap(base_, 2 * static_cast<std::size_t>(getpagesize())); }
  // Leaves 100 usable bytes before the guarded page, while the call claims 4096.
  uint8_t* Get() const { return base_ + getpagesize() - 100; }

 private:
  uint8_t* base_;
};

// A read of every field and record of a file, then the end of the request
// and the conversation. Answers the number of records read.
std::size_t ReadAll(Caller& caller, const char* system, uint8_t conversion, std::vector<Outcome>& out) {
  // All calls share this convId, which is 0 until the start request fills it in.
  uint32_t convId = 0;
  out.push_back(caller.Call(TF_START_REQUEST, &convId, "SELECT * FROM QGPL/CUSTOMER", system));
  // Reads fields until one does not return TF_RC_OK; the bound of 100 stops a run that never ends.
  for (int i = 0; i < 100; ++i) {
    out.push_back(caller.Call(TF_GET_FIELD, &convId));
    if (out.back().rc != TF_RC_OK) break;
  }
  std::size_t records = 0;
  for (int i = 0; i < 1000; ++i) {
    out.push_back(caller.Call(TF_GET_RECORD, &convId, "", nullptr, conversion));
    // Records continue through the conversion warning. Only records with returned bytes are
    // counted.
    if (out.back().rc != TF_RC_OK && out.back().rc != TF_RC_TEXT_CONVERSION_WARNING) break;
    if (!out.back().returned.empty()) ++records;
  }
  out.push_back(caller.Call(TF_END_REQUEST, &convId));
  out.push_back(caller.Call(TF_END_CONVERSATION, &convId));
  return records;
}

// Records read from the host stand-in, by system.
using RecordCounts = std::map<std::string, std::size_t>;

// The order is fixed because tests check outcomes by index. Three calls go to a conversation id
// this Caller never received, two go with refused pointers, and one start names an unknown system.
// The host reads follow only when fromHost is given.
std::vector<Outcome> RunCalls(RecordCounts* fromHost = nullptr) {
  Caller caller;
  EXPECT_TRUE(caller.Loaded()) << platform::LastLoadError();
  std::vector<Outcome> out;
  if (!caller.Loaded()) return out;
  uint32_t unknown = 0x7777;
  out.push_back(caller.Call(TF_END_WINDOW, &unknown));
  out.push_back(caller.Call(TF_GET_RECORD, &unknown));
  out.push_back(caller.Call(8, &unknown));
  ShortBuffer shortBuffer;
  uint8_t buffer[4096];
  Outcome refused;
  // The short buffer with a null return length yields off[3]. The full-size buffer below yields
  // off[4], so that call tests the null return length on its own.
  refused.rc = caller.CallWith(TF_END_REQUEST, shortBuffer.Get(), nullptr);
  // Only rc is set; the other fields stay at their defaults in both pushes.
  out.push_back(refused);
  refused.rc = caller.CallWith(TF_END_REQUEST, buffer, nullptr);
  out.push_back(refused);
  uint32_t fresh = 0;
  out.push_back(caller.Call(TF_START_REQUEST, &fresh, "SELECT * FROM QGPL/CUSTOMER", "SYSTEM(NOSUCH)"));
  if (fromHost != nullptr) {
    (*fromHost)["SOCKHOST"] = ReadAll(caller, "SYSTEM(SOCKHOST)", 0, out);
    (*fromHost)["APPCHOST"] = ReadAll(caller, "SYSTEM(APPCHOST)", 0x81, out);
  }
  return out;
}

// Resumes each search one character after the last match, so overlapping matches count too.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TraceIdentityTest : public ::testing::Test {
 protected:
  std::string Bin(const char* name) const { return (testsupport::BinDir() / name).string(); }

  // Both facilities on: the trace file, and the diagnostics module with
  // its API trace started at registration, sending to a running monitor.
  void TurnFacilitiesOn() {
    // Writes the trace file name, the diagnostics library and monitor paths, and TraceAtStart=1 in
    // VLDIAG.INI. The off run must come before this call and the on run after it.
    platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, (kInstallationKey + "\\Q32TFW").c_str(),
                             "Q32TFW Trace Filename", TracePath().string());
    const std::string modules = kInstallationKey + "\\Q32TFW\\Modules";
    platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, modules.c_str(), "DiagDLL",
                             (testsupport::LibDir() / "libvldiag.so").string());
    platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, modules.c_str(), "DiagUI", Bin("vldiagmon"));
    platform::WritePrivateProfileString("Diagnostics", "TraceAtStart", "1", "VLDIAG.INI");
  }
  std::filesystem::path TracePath() const { return home_.path() / "q32tfw.trc"; }
  std::filesystem::path LogFolder() const { return home_.path() / "logs"; }

  void AddSystem(const char* name, const std::string& address, const char* linkType) {
    // Registers a system name with the host address and link type through the setup program. A
    // non-zero exit fails the test.
    const auto run = difftest::RunProgram({Bin("nvrouter-setup"), "--lib", testsupport::LibDir().string(), "--system",
                                          name, "--address", address, "--link-type", linkType});
    ASSERT_EQ(run.status, 0);
  }

  testsupport::TempHome home_;
};

// Checks the counts first, since indexing on assumes equal sizes. The message gives the index of
// the differing call.
void ExpectSame(const std::vector<Outcome>& off, const std::vector<Outcome>& on) {
  ASSERT_EQ(off.size(), on.size());
  for (std::size_t i = 0; i < off.size(); ++i) EXPECT_EQ(off[i], on[i]) << "call " << i;
}

// The monitor must report ready before the on run so the diagnostics module has something to send
// to. The off outcomes are checked at fixed indices, because RunCalls keeps a fixed order.
TEST_F(TraceIdentityTest, CallsWithoutAHostGiveTheSameResultsTracedOrNot) {
  const std::vector<Outcome> off = RunCalls();
  TurnFacilitiesOn();
  difftest::StartedProgram monitor({Bin("vldiagmon"), "serve", "--log-dir", LogFolder().string()});
  ASSERT_EQ(monitor.ReadLine().rfind("trace-server ready", 0), 0u);
  const std::vector<Outcome> on = RunCalls();
  ExpectSame(off, on);
  EXPECT_EQ(off[0].rc, TF_RC_OK);
  EXPECT_EQ(off[1].rc, TF_RC_UNKNOWN_CONVERSATION);
  EXPECT_EQ(off[3].rc, TF_RC_BAD_BUFFER);
  EXPECT_EQ(off[4].rc, TF_RC_BAD_RETURN_LENGTH);

  const std::string trace = testsupport::ReadFile(TracePath());
  // One entry per call, refused calls included. The last sequence number therefore equals the
  // count, here 3 + 2 + 1 = 6.
  EXPECT_EQ(Count(trace, "Q32TFW INTERNAL TRACE"), on.size());
  EXPECT_NE(trace.find("Call Sequence Number =\t" + std::to_string(on.size()) + "\n"), std::string::npos);
  char logName[32];
  // The log is named from the process id in 8 uppercase hex digits and holds one "=== call "
  // marker per call.
  snprintf(logName, sizeof logName, "Q32TF-%08X.log", static_cast<unsigned>(getpid()));
  EXPECT_EQ(Count(testsupport::ReadFile(LogFolder() / logName), "=== call "), on.size());
}

TEST_F(TraceIdentityTest, ReadsFromTheHostGiveTheSameResultsTracedOrNot) {
  if (!std::filesystem::exists(Bin("hostemu")) || !std::filesystem::exists(Bin("nvrouter-setup"))) {
    GTEST_SKIP() << "the host stand-in and the router setup are not built";
  }
  setenv("NORVANE_USER", "DEMO", 1);
  setenv("NORVANE_PASSWORD", "DEMO", 1);
  // Ports 0 make the host program pick its own ports. It prints them on two lines, whose prefixes
  // of 16 and 5 characters are cut off below.
  difftest::StartedProgram host({Bin("hostemu"), "--data", (home_.path() / "host").string(), "--sample",
                                 "--db-port", "0", "--appc-port", "0"});
  std::string database;
  std::string appc;
  for (int i = 0; i < 2; ++i) {
    const std::string line = host.ReadLine();
    if (line.rfind("database-server ", 0) == 0) database = line.substr(16);
    if (line.rfind("appc ", 0) == 0) appc = line.substr(5);
  }
  ASSERT_FALSE(database.empty());
  ASSERT_FALSE(appc.empty());
  AddSystem("SOCKHOST", database, "16");
  AddSystem("APPCHOST", appc, "1");

  RecordCounts recordsOff;
  const std::vector<Outcome> off = RunCalls(&recordsOff);
  TurnFacilitiesOn();
  difftest::StartedProgram monitor({Bin("vldiagmon"), "serve", "--log-dir", LogFolder().string()});
  ASSERT_EQ(monitor.ReadLine().rfind("trace-server ready", 0), 0u);
  RecordCounts recordsOn;
  const std::vector<Outcome> on = RunCalls(&recordsOn);
  // The credentials stay set through both runs and are removed only afterward.
  unsetenv("NORVANE_USER");
  unsetenv("NORVANE_PASSWORD");

  // Identical failures prove less than identical reads: both links must
  // have read the whole file (QGPL/CUSTOMER holds 8 rows) both times.
  const RecordCounts wholeFile = {{"APPCHOST", 8}, {"SOCKHOST", 8}};
  // A matching count of 8 on both links, off and on, shows each read reached the end of the file.
  EXPECT_EQ(recordsOff, wholeFile);
  EXPECT_EQ(recordsOn, wholeFile);
  ExpectSame(off, on);
  EXPECT_EQ(Count(testsupport::ReadFile(TracePath()), "Q32TFW INTERNAL TRACE"), on.size());
}

}  // namespace
