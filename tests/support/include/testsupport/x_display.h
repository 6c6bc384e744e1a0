// A real X server for tests that drive windows as a person does: Xvfb,
// started once per test program on a display it picks itself
// (-displayfd), with Qt pointed at it (QT_QPA_PLATFORM=xcb). Create it
// before the QApplication; it stops the server when it goes.
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // False when Xvfb could not be started (not installed, or it failed);
  // `error` tells why.
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string error_;
};

}  // namespace testsupport
