// The help program: a window with a QTextBrowser over one help file's
// topics. A help file ("NVQUERY.HLP") is a folder of small HTML pages:
// "contents.html" for context 0 and "<context>.html" for each context
// number (platform/README.md).
#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <string_view>

class QTextBrowser;

namespace platform::qt {

// The help folder a WinHelp name stands for: a Windows-style path, relative
// names taken from the working folder and then the Windows folder of the
// data root, the last component matched without regard to case. Empty when
// there is none.
std::filesystem::path FindHelpFile(std::string_view name);

// The topic page of a context in a help folder (contents for 0, and for a
// context the folder lacks); empty when there is neither.
std::filesystem::path TopicFile(const std::filesystem::path& helpFolder, uint32_t context);

class HelpWindow final : public QWidget {
 public:
  HelpWindow();
  void showTopic(const std::filesystem::path& helpFolder, uint32_t context);
  QTextBrowser* browser() const { return browser_; }

 private:
  void retitle();
  QTextBrowser* browser_;
};

}  // namespace platform::qt
