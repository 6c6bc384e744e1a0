// The internal trace's setup and file: the registry value, the retry of
// the display table, sequence numbers, appending, and a file that cannot
// be had.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/tf_codes.h"
#include "diag/diag_hooks.h"
#include "diag/internal_trace.h"
#include "diag_call_area.h"
#include "platform/registry.h"
#include "testsupport/temp_home.h"

namespace diag {
namespace {

const std::string kInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";

class InternalTraceTest : public ::testing::Test {
 protected:
  std::string SetTraceFile(const std::string& name) {
    const std::string path = (home_.path() / name).string();
    platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, (kInstallationKey + "\\Q32TFW").c_str(), kTraceFileValue,
                             path);
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // One traced call of `function` with the given request bytes.
  static void TraceOne(InternalTrace& trace, uint8_t function, const std::string& request) {
    CallBlock entry;
    CallBlock exit;
    entry.bytes[block::kFunction] = function;
    entry.bytes[block::kRequestLength] = static_cast<uint8_t>(request.size());
    std::copy(request.begin(), request.end(), entry.bytes.begin() + block::kData);
    trace.Write(trace.NextSequence(), entry, exit);
  }

  testsupport::TempHome home_;
};

DisplayTableSource TableFromCall(int firstGivenAt, int* calls) {
  return [=](uint8_t table[256]) {
    if (++*calls < firstGivenAt) return false;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    return true;
  };
}

TEST_F(InternalTraceTest, WithoutTheRegistryValueTheTraceStaysOff) {
  InternalTrace trace;
  int calls = 0;
  trace.Setup(kInstallationKey, TableFromCall(1, &calls));
  EXPECT_FALSE(trace.On());
  EXPECT_TRUE(trace.SetupDone());
  EXPECT_EQ(calls, 0);  // no table asked for a trace that is off
}

TEST_F(InternalTraceTest, DisplayTableIsAskedForAgainUntilGiven) {
  const std::string path = SetTraceFile("q32tfw.trc");
  InternalTrace trace;
  int calls = 0;
  const DisplayTableSource tables = TableFromCall(2, &calls);

  trace.Setup(kInstallationKey, tables);
  EXPECT_TRUE(trace.On());
  EXPECT_FALSE(trace.SetupDone());
  TraceOne(trace, TF_START_REQUEST, "AB");
  // The registry is read once: removing the value changes nothing now.
  platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, (kInstallationKey + "\\Q32TFW").c_str(), kTraceFileValue,
                           "");
  trace.Setup(kInstallationKey, tables);
  EXPECT_TRUE(trace.SetupDone());
  TraceOne(trace, TF_START_REQUEST, "AB");
  trace.Setup(kInstallationKey, tables);
  EXPECT_EQ(calls, 2);

  const std::string text = Read(path);
  const std::size_t first = text.find("Call Sequence Number =\t1\n");
  const std::size_t second = text.find("Call Sequence Number =\t2\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  // Before the table came, the EBCDIC column shows dots; afterwards the bytes.
  EXPECT_NE(text.find("|AB              |  |..              |", first), std::string::npos);
  EXPECT_NE(text.find("|AB              |  |AB              |", second), std::string::npos);
}

TEST_F(InternalTraceTest, SequenceNumbersCountEveryTracedCall) {
  const std::string path = SetTraceFile("q32tfw.trc");
  InternalTrace trace;
  int calls = 0;
  trace.Setup(kInstallationKey, TableFromCall(1, &calls));
  for (int i = 0; i < 3; ++i) TraceOne(trace, TF_END_REQUEST, "");
  const std::string text = Read(path);
  std::size_t at = 0;
  for (int n = 1; n <= 3; ++n) {
    at = text.find("Call Sequence Number =\t" + std::to_string(n) + "\n", at);
    EXPECT_NE(at, std::string::npos) << n;
  }
  EXPECT_EQ(text.find("Call Sequence Number =\t4"), std::string::npos);
}

TEST_F(InternalTraceTest, AnExistingTraceIsKeptAndAppendedTo) {
  const std::string path = SetTraceFile("q32tfw.trc");
  std::ofstream(path) << "earlier run\n";
  {
    InternalTrace trace;
    int calls = 0;
    trace.Setup(kInstallationKey, TableFromCall(1, &calls));
    TraceOne(trace, TF_END_REQUEST, "");
  }
  const std::string text = Read(path);
  EXPECT_EQ(text.rfind("earlier run\nQ32TFW INTERNAL TRACE", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 3), "\r\n\f");
}

TEST_F(InternalTraceTest, AFileThatCannotBeHadLeavesTheTraceOff) {
  int calls = 0;
  SetTraceFile("missing-folder/q32tfw.trc");
  InternalTrace missing;
  missing.Setup(kInstallationKey, TableFromCall(1, &calls));
  EXPECT_FALSE(missing.On());
  EXPECT_TRUE(missing.SetupDone());

  // The file is not shared: a second trace on the same file stays off.
  SetTraceFile("q32tfw.trc");
  InternalTrace first;
  InternalTrace second;
  first.Setup(kInstallationKey, TableFromCall(1, &calls));
  second.Setup(kInstallationKey, TableFromCall(1, &calls));
  EXPECT_TRUE(first.On());
  EXPECT_FALSE(second.On());
}

// Through the hooks: a call made from inside another call (as from the
// progress callback) is written first with the higher number, and the
// outer call's entry keeps its own arguments and request.
TEST_F(InternalTraceTest, ANestedCallIsWrittenFirstAndTheOuterEntryStaysItsOwn) {
  const std::string path = SetTraceFile("q32tfw.trc");
  int tableCalls = 0;
  RouterTables tables;
  tables.ebcdicToAscii = TableFromCall(1, &tableCalls);
  EngineDiagnostics hooks(kInstallationKey, tables);

  CallArea outer;
  CallArea inner;
  const uint32_t result = hooks.ObserveCall(
      outer.Call(TF_START_REQUEST, "OUTER", "SYSTEM(ABCDEFGHIJKL)"), [&] {
        hooks.ObserveCall(inner.Call(TF_SEND_RECORD, "INNER", nullptr), [] { return TF_RC_OK; });
        return TF_RC_CONNECT_FAILED;
      });
  EXPECT_EQ(result, TF_RC_CONNECT_FAILED);

  const std::string text = Read(path);
  const std::size_t second = text.find("Call Sequence Number =\t2\n");
  const std::size_t first = text.find("Call Sequence Number =\t1\n");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(second, first);
  const std::string innerEntry = text.substr(second, first - second);
  const std::string outerEntry = text.substr(first);
  EXPECT_NE(innerEntry.find("bFunction\t\t\t06\n"), std::string::npos);
  EXPECT_NE(innerEntry.find("*lpachSystemAddress\t\t\n"), std::string::npos);
  EXPECT_NE(innerEntry.find("|INNER           |"), std::string::npos);
  EXPECT_NE(outerEntry.find("bFunction\t\t\t01\n"), std::string::npos);
  // The system specification is shown cut to 16 characters.
  EXPECT_NE(outerEntry.find("*lpachSystemAddress\t\tSYSTEM(ABCDEFGHI\n"), std::string::npos) << outerEntry;
  EXPECT_NE(outerEntry.find("Return Value\t\t\t00005048\n\nTransfer Request Buffer on Entry\n"), std::string::npos);
  EXPECT_NE(outerEntry.find("|OUTER           |"), std::string::npos);
  EXPECT_EQ(outerEntry.find("INNER"), std::string::npos);
}

}  // namespace
}  // namespace diag
