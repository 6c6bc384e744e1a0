// A localisation module loaded the way its program loads it: by Windows
// name through the platform loader, strings read through its exported
// NvLoadString into a buffer of the size that program uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/module.h"

namespace l10ntest {

using LoadStringProc = int (*)(uint32_t, char*, int);

class StringModuleTest : public ::testing::Test {
 protected:
  StringModuleTest(const char* windowsName, int bufferSize) : windowsName_(windowsName), bufferSize_(bufferSize) {}

  void SetUp() override {
    module_ = platform::LoadLibrary(windowsName_);
    ASSERT_NE(module_, nullptr) << platform::LastLoadError();
    load_ = platform::GetProc<LoadStringProc>(module_, "NvLoadString");
    ASSERT_NE(load_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) platform::FreeLibrary(module_);
  }
  std::string text(uint32_t id) {
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize_));
    const int n = load_(id, buffer.data(), bufferSize_);
    EXPECT_EQ(static_cast<std::size_t>(n), std::string(buffer.data()).size());
    return buffer.data();
  }

  const char* windowsName_;
  int bufferSize_;
  platform::ModuleHandle module_ = nullptr;
  LoadStringProc load_ = nullptr;
};

}  // namespace l10ntest
