// The add-in inside the spreadsheet host, in this process: a workbook, the
// add-in opened as the host opens it, a main window of class XLMAIN, the
// user interface answered by a script, dialogs by the headless renderer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog_renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "sheet/host.h"
#include "testsupport/temp_home.h"
#include "xlcall32.h"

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

  // Commands the add-in exports without registering them (fExportData,
  // fWriteHelp) are registered by the host itself, as a macro would.
  bool registerCommand(const std::string& name) {
    const std::string path = AddinPath().string();
    std::vector<std::string> texts = {path, name, "A", name, "", "2", "Nvd400"};
    std::vector<XLOPER> values(texts.size());
    std::vector<LPXLOPER> pointers;
    std::vector<std::string> counted;
    counted.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      counted.push_back(std::string(1, static_cast<char>(texts[i].size())) + texts[i]);
      values[i].xltype = xltypeStr;
      values[i].val.str = counted.back().data();
      pointers.push_back(&values[i]);
    }
    XLOPER result{};
    host_.dispatch(xlfRegister, &result, static_cast<int>(pointers.size()), pointers.data());
    return result.xltype == xltypeNum;
  }
  // Runs a command with these dialog answers (platform/README.md script).
  sheet::SheetHost::CommandResult run(const std::string& command, const std::string& dialogs = "") {
    std::string error;
    auto script = platform::ParseDialogScript(dialogs, &error);
    EXPECT_TRUE(script.has_value()) << error;
    platform::HeadlessDialogRenderer renderer(script ? *script : platform::DialogScript{});
    platform::ScopedDialogRenderer scoped(renderer);
    if (!host_.findName(command)) registerCommand(command);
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
