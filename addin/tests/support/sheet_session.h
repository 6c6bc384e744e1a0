// The add-in inside the spreadsheet host, in this process: a workbook, the
// add-in opened as the host opens it, a main window of class XLMAIN, the
// user interface answered by a script, dialogs by the headless renderer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/dialog_renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "sheet/host.h"
#include "testsupport/temp_home.h"

namespace addintest {

inline std::filesystem::path AddinPath() { return testsupport::LibDir() / "libnorvxl97.so"; }

class SheetSession {
 public:
  SheetSession() {
    window_ = platform::CreateWindow("XLMAIN", "Norvane Sheet - Book1", nullptr);
    host_.setMainWindow(reinterpret_cast<uintptr_t>(window_));
  }
  ~SheetSession() {
    host_.closeAddIn(AddinPath());
    if (window_) platform::DestroyWindow(window_);
  }
  SheetSession(const SheetSession&) = delete;
  SheetSession& operator=(const SheetSession&) = delete;

  sheet::SheetHost& host() { return host_; }
  platform::ScriptedUiProvider& ui() { return ui_; }
  platform::HWND mainWindow() const { return window_; }
  sheet::Sheet& active() { return *host_.workbook().activeSheet(); }

  bool open() { return host_.openAddIn(AddinPath()).ok; }
  // Runs a command with these dialog answers (platform/README.md script).
  sheet::SheetHost::CommandResult run(const std::string& command, const std::string& dialogs = "") {
    std::string error;
    auto script = platform::ParseDialogScript(dialogs, &error);
    EXPECT_TRUE(script.has_value()) << error;
    platform::HeadlessDialogRenderer renderer(script ? *script : platform::DialogScript{});
    platform::ScopedDialogRenderer scoped(renderer);
    auto result = host_.runCommand(command);
    transcript_ = renderer.transcript();
    unusedAnswers_ = renderer.unusedAnswers();
    return result;
  }
  const std::string& transcript() const { return transcript_; }
  std::size_t unusedAnswers() const { return unusedAnswers_; }

  // The texts of the message boxes and alerts shown so far.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : ui_.messageBoxes()) texts.push_back(shown.text);
    return texts;
  }

 private:
  platform::ScriptedUiProvider ui_;
  platform::ScopedUiProvider scopedUi_{ui_};
  sheet::SheetHost host_;
  platform::HWND window_ = nullptr;
  std::string transcript_;
  std::size_t unusedAnswers_ = 0;
};

}  // namespace addintest
