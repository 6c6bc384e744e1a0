// The main() of a GoogleTest program whose windows are driven as a person
// drives them: a real X server first (XDisplay), then the QApplication,
// then every test. `beforeTests` runs once the application exists.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "testsupport/x_display.h"

namespace testsupport {

inline int RunTestsUnderXvfb(int argc, char** argv, void (*beforeTests)() = nullptr) {
  XDisplay display;
  if (!display.running()) {
    std::fprintf(stderr, "%s\n", display.error().c_str());
    return 1;
  }
  QApplication app(argc, argv);
  if (beforeTests) beforeTests();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace testsupport
