// An add-in test suite run against the host stand-in (one for the whole
// suite), parameterised by the system (socket link or APPC), with a query
// folder that QdxPath names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings.h"
#include "testsupport/host_suite.h"

namespace addintest {

class HostSuite : public testsupport::HostSuite<::testing::TestWithParam<const char*>> {
 protected:
  static void SetUpTestSuite() {
    testsupport::HostSuite<::testing::TestWithParam<const char*>>::SetUpTestSuite();
    std::filesystem::create_directories(QueryFolder());
  }
  void SetUp() override {
    settings::Write(settings::Key::QdxPath, QueryFolder().string());
    settings::Remove(settings::Key::ConvOptions);
  }
  static std::filesystem::path QueryFolder() { return home_->path() / "queries"; }
};

}  // namespace addintest
