// A test suite that shares one host stand-in with the sample data and the
// router set up for it: a fresh data root (home_) with the host's data below
// it in "host" (environment_). A suite that needs more calls these first.
#pragma once

#include <gtest/gtest.h>

#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"

namespace testsupport {

template <class Base = ::testing::Test>
class HostSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempHome;
    environment_ = new nvclient::DemoEnvironment(home_->path() / "host");
  }
  static void TearDownTestSuite() {
    delete environment_;
    environment_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

  static inline TempHome* home_ = nullptr;
  static inline nvclient::DemoEnvironment* environment_ = nullptr;
};

}  // namespace testsupport
