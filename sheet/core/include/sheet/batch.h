// What runs without a window needs in place of a person: alerts and message
// boxes written to stderr and answered from a list, and the status bar as
// progress on stderr.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "platform/ui.h"
#include "sheet/host.h"

namespace sheet {

// Writes every message box and alert to stderr as "[caption] text". The
// answers given are used in order; a message shown when none is left is
// answered with OK (or Yes) and counted as unexpected: a batch run that
// meets one has failed. Messages that `notice` accepts (UTF-8 text) are
// shown but not counted.
class BatchUi : public platform::UiProvider {
 public:
  explicit BatchUi(std::deque<int> answers = {}, std::function<bool(const std::string&)> notice = {})
      : answers_(std::move(answers)), notice_(std::move(notice)) {}
  int messageBox(platform::HWND owner, std::string_view text, std::string_view caption, uint32_t style) override;
  void beep(uint32_t) override {}
  bool help(std::string_view, std::string_view, uint32_t) override { return false; }
  int unexpected() const { return unexpected_; }

 private:
  std::deque<int> answers_;
  std::function<bool(const std::string&)> notice_;
  int unexpected_ = 0;
};

// Status-bar texts on stderr: the first one, then at most one a second.
class StatusProgress : public HostObserver {
 public:
  explicit StatusProgress(bool quiet) : quiet_(quiet) {}
  void statusChanged(const std::string& utf8Text) override;

 private:
  bool quiet_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace sheet
