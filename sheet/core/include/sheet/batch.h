// What runs without a window needs in place of a person: alerts and message
// boxes written to stderr and answered from a list, and the status bar as
// progress on stderr.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "platform/ui.h"
#include "sheet/host.h"

namespace sheet {

// Writes every message box and alert to stderr as "[caption] text". The
// answers given are used in order; a message shown when none is left is
// answered with OK (or Yes) and counted as unexpected: a batch run that
// meets one has failed. The report of substitutes a command wrote
// (platform::SubstitutionReport) is written too, but needs no answer.
class BatchUi : public platform::UiProvider {
 public:
  explicit BatchUi(std::deque<int> answers = {}) : answers_(std::move(answers)) {}
  int messageBox(platform::HWND owner, std::string_view text, std::string_view caption, uint32_t style) override;
  void beep(uint32_t) override {}
  bool help(std::string_view, std::string_view, uint32_t) override { return false; }
  int unexpected() const { return unexpected_; }

 private:
  std::deque<int> answers_;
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
