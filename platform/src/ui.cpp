/*
 * Sends message boxes, beeps and help requests to whichever provider is installed, or to a console
 * provider that is created on first use. The console provider writes to stderr and answers at once
 * from the box style. The scripted provider records each call and answers from a queue, under a
 * mutex, so tests can read what was shown while other threads are still calling.
 */
#include "platform/ui.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace platform {

namespace {

// A raw pointer that is not owned: an installed provider must outlive its use, and installing null
// returns to the console provider.
std::atomic<UiProvider*> installedProvider{nullptr};

// Created on first use and never deleted, so it remains usable during exit.
UiProvider& ConsoleProvider() {
  static auto* provider = new ConsoleUiProvider;
  return *provider;
}

// The answer is the first button of the style's set: MB_YESNO gives IDYES, and any type not listed
// gives IDOK.
int FirstButton(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

}  // namespace

void SetUiProvider(UiProvider* provider) { installedProvider.store(provider); }

UiProvider& CurrentUiProvider() {
  UiProvider* provider = installedProvider.load();
  return provider ? *provider : ConsoleProvider();
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t style) {
  return CurrentUiProvider().messageBox(owner, text, caption, style);
}

// True whatever the provider does with the beep.
bool MessageBeep(uint32_t type) {
  CurrentUiProvider().beep(type);
  return true;
}

bool WinHelp(HWND, std::string_view helpFile, std::string_view command, uint32_t context) {
  return CurrentUiProvider().help(helpFile, command, context);
}

// Never waits for input; the answer is the one FirstButton picks.
int ConsoleUiProvider::messageBox(HWND, std::string_view text, std::string_view caption, uint32_t style) {
  std::string line = "[" + std::string(caption) + "] " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  return FirstButton(style);
}

void ConsoleUiProvider::beep(uint32_t) { std::fputc('\a', stderr); }

// A command-line run has no help program to show a help file in.
bool ConsoleUiProvider::help(std::string_view, std::string_view, uint32_t) { return false; }

void ScriptedUiProvider::answerNext(int answer) {
  std::lock_guard guard(mutex_);
  answers_.push_back(answer);
}

void ScriptedUiProvider::setDefaultAnswer(int answer) {
  std::lock_guard guard(mutex_);
  defaultAnswer_ = answer;
}

// Each box is recorded even when an answer is queued. Queued answers are used in order, then
// defaultAnswer_ once the queue is empty.
int ScriptedUiProvider::messageBox(HWND, std::string_view text, std::string_view caption, uint32_t style) {
  std::lock_guard guard(mutex_);
  shown_.push_back(MessageBoxShown{std::string(text), std::string(caption), style});
  if (answers_.empty()) return defaultAnswer_;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedUiProvider::beep(uint32_t type) {
  std::lock_guard guard(mutex_);
  beeps_.push_back(type);
}

bool ScriptedUiProvider::help(std::string_view helpFile, std::string_view command, uint32_t context) {
  std::lock_guard guard(mutex_);
  helps_.push_back(HelpShown{std::string(helpFile), std::string(command), context});
  return true;
}

// Returns a copy taken under the lock, so it does not change while another thread records more.
std::vector<ScriptedUiProvider::MessageBoxShown> ScriptedUiProvider::messageBoxes() const {
  std::lock_guard guard(mutex_);
  return shown_;
}

std::vector<uint32_t> ScriptedUiProvider::beeps() const {
  std::lock_guard guard(mutex_);
  return beeps_;
}

std::vector<ScriptedUiProvider::HelpShown> ScriptedUiProvider::helps() const {
  std::lock_guard guard(mutex_);
  return helps_;
}

// defaultAnswer_ is left as it was.
void ScriptedUiProvider::clear() {
  std::lock_guard guard(mutex_);
  answers_.clear();
  shown_.clear();
  beeps_.clear();
  helps_.clear();
}

}  // namespace platform
