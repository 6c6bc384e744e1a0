// The host stand-in for the query interface library's tests: one host in
// the test process on free loopback ports with a small library TESTLIB, the
// router installed and configured with a socket-linked system SOCKHOST and
// an APPC-linked system APPCHOST (the default), and NVDXL32.dll loaded
// through the platform loader with its exports bound by name, as an outside
// caller binds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host.h"
#include "nvdxl32.h"
#include "platform/module.h"
#include "platform/ui.h"
#include "testsupport/temp_home.h"

namespace queryif_test {

inline constexpr const char* kSocketSystem = "SOCKHOST";
inline constexpr const char* kAppcSystem = "APPCHOST";

// The sixteen exports, bound by name.
struct Exports {
  decltype(&NvdSysList) sysList = nullptr;
  decltype(&NvdQryTables) qryTables = nullptr;
  decltype(&NvdFetchTables) fetchTables = nullptr;
  decltype(&NvdQryColumns) qryColumns = nullptr;
  decltype(&NvdFetchColumns) fetchColumns = nullptr;
  decltype(&NvdResetApi) resetApi = nullptr;
  decltype(&NvdSelectApi) selectApi = nullptr;
  decltype(&NvdFetchApi) fetchApi = nullptr;
  decltype(&NvdFieldApi) fieldApi = nullptr;
  decltype(&NvdCloseApi) closeApi = nullptr;
  decltype(&NvdGetColumn) getColumn = nullptr;
  decltype(&NvdExtractFieldInfo) extractFieldInfo = nullptr;
  decltype(&ParamTwoMsgProc) paramTwoMsgProc = nullptr;
  decltype(&NvdEnterParam) enterParam = nullptr;
  decltype(&NvdEnterParamEx) enterParamEx = nullptr;
  decltype(&NvdGetQryStmt) getQryStmt = nullptr;
};

// Loads NVDXL32.dll and binds every export (a missing one fails the test).
Exports BindExports(platform::ModuleHandle module);

class HostStandIn {
 public:
  HostStandIn();
  ~HostStandIn();
  HostStandIn(const HostStandIn&) = delete;
  HostStandIn& operator=(const HostStandIn&) = delete;

  const testsupport::TempHome& home() const { return home_; }
  const Exports& nvd() const { return exports_; }
  platform::ScriptedUiProvider& ui() { return ui_; }

 private:
  testsupport::TempHome home_;
  std::unique_ptr<hostemu::Host> host_;
  platform::ScriptedUiProvider ui_;
  platform::ModuleHandle module_ = nullptr;
  Exports exports_;
};

// Tests of one suite share one host stand-in (starting one takes a while);
// each test starts with no message boxes recorded.
template <typename Base = ::testing::Test>
class SharedHost : public Base {
 protected:
  static void SetUpTestSuite() { host_ = new HostStandIn; }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override { host_->ui().clear(); }
  const Exports& nvd() { return host_->nvd(); }

  static inline HostStandIn* host_ = nullptr;
};

// "SYSTEM(NAME)".
inline std::string SystemClause(const std::string& name) { return "SYSTEM(" + name + ")"; }

}  // namespace queryif_test
