// A test suite run against the host stand-in: one data root and one host
// with the sample database for the whole suite, parameterised by the
// system (socket link or APPC), and a query folder that QdxPath names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"

namespace addintest {

class HostSuite : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    home_ = new testsupport::TempHome;
    environment_ = new nvclient::DemoEnvironment(home_->path() / "host");
    std::filesystem::create_directories(QueryFolder());
  }
  static void TearDownTestSuite() {
    delete environment_;
    delete home_;
  }
  void SetUp() override {
    settings::Write(settings::Key::QdxPath, QueryFolder().string());
    settings::Remove(settings::Key::ConvOptions);
  }
  static std::filesystem::path QueryFolder() { return home_->path() / "queries"; }

  static inline testsupport::TempHome* home_ = nullptr;
  static inline nvclient::DemoEnvironment* environment_ = nullptr;
};

}  // namespace addintest
