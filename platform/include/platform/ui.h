// Message boxes, beeps, the help program and file dialogs go through one UI
// provider per process: Qt in the GUI programs, a scripted provider in
// tests, a console provider in command-line runs.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using HWND = struct WindowRecord*;

// Message box styles and answers (the Windows values).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_APPLMODAL = 0x0;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONMASK = 0xF0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// WinHelp commands: open at a context number, open at the contents
// (context 0), close the help window.
inline constexpr std::string_view HELP_CONTEXT = "context";
inline constexpr std::string_view HELP_CONTENTS = "contents";
inline constexpr std::string_view HELP_QUIT = "quit";

class UiProvider {
 public:
  virtual ~UiProvider() = default;
  virtual int messageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t style) = 0;
  virtual void beep(uint32_t type) = 0;
  // Opens the help program on a help file at a context (0: contents);
  // command HELP_QUIT closes it. Returns false when no help can be shown.
  // Help files are folders of HTML topics (platform/README.md).
  virtual bool help(std::string_view helpFile, std::string_view command, uint32_t context) = 0;
};

// Installs the process's provider (not owned); null restores the default,
// the console provider.
void SetUiProvider(UiProvider* provider);
UiProvider& CurrentUiProvider();

// Texts are single-byte code page (Windows-1252) texts as the system keeps them.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t style);
bool MessageBeep(uint32_t type);
bool WinHelp(HWND owner, std::string_view helpFile, std::string_view command, uint32_t context);

// Writes message boxes to stderr and answers with the first button (IDOK,
// IDYES, IDABORT or IDRETRY); beeps write a bell.
class ConsoleUiProvider : public UiProvider {
 public:
  int messageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t style) override;
  void beep(uint32_t type) override;
  bool help(std::string_view helpFile, std::string_view command, uint32_t context) override;
};

// Records everything shown and answers from a queue (then the default).
class ScriptedUiProvider : public UiProvider {
 public:
  struct MessageBoxShown {
    std::string text;
    std::string caption;
    uint32_t style = 0;
    uint32_t buttons() const { return style & MB_TYPEMASK; }
    uint32_t icon() const { return style & MB_ICONMASK; }
  };
  struct HelpShown {
    std::string file;
    std::string command;
    uint32_t context = 0;
  };

  void answerNext(int answer);
  void setDefaultAnswer(int answer);

  int messageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t style) override;
  void beep(uint32_t type) override;
  bool help(std::string_view helpFile, std::string_view command, uint32_t context) override;

  std::vector<MessageBoxShown> messageBoxes() const;
  std::vector<uint32_t> beeps() const;
  std::vector<HelpShown> helps() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  int defaultAnswer_ = IDOK;
  std::vector<MessageBoxShown> shown_;
  std::vector<uint32_t> beeps_;
  std::vector<HelpShown> helps_;
};

// Installs a provider for the lifetime of a scope (tests).
class ScopedUiProvider {
 public:
  explicit ScopedUiProvider(UiProvider& provider) { SetUiProvider(&provider); }
  ~ScopedUiProvider() { SetUiProvider(nullptr); }
  ScopedUiProvider(const ScopedUiProvider&) = delete;
  ScopedUiProvider& operator=(const ScopedUiProvider&) = delete;
};

}  // namespace platform
