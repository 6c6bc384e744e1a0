#include "platform/window.h"

namespace platform {

HWND CreateWindow(std::string_view, std::string_view, WNDPROC, HWND) { return nullptr; }
bool DestroyWindow(HWND) { return false; }
bool IsWindow(HWND) { return false; }
bool EnumWindows(WNDENUMPROC, LPARAM) { return true; }
int GetClassName(HWND, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
std::string GetClassName(HWND) { return {}; }
int GetWindowText(HWND, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
std::string GetWindowText(HWND) { return {}; }
int GetWindowTextLength(HWND) { return 0; }
bool SetWindowText(HWND, std::string_view) { return false; }
HWND FindWindow(const char*, const char*) { return nullptr; }
ThreadId GetWindowThreadProcessId(HWND, uint32_t* processId) {
  if (processId) *processId = 0;
  return 0;
}
bool ShowWindow(HWND, int) { return false; }
bool IsWindowVisible(HWND) { return false; }
bool EnableWindow(HWND, bool) { return false; }
bool IsWindowEnabled(HWND) { return false; }
bool SetForegroundWindow(HWND) { return false; }
HWND GetForegroundWindow() { return nullptr; }
HWND SetFocus(HWND) { return nullptr; }
HWND GetFocus() { return nullptr; }
HWND GetActiveWindow() { return nullptr; }
HWND GetParent(HWND) { return nullptr; }
intptr_t SetWindowLongPtr(HWND, int, intptr_t) { return 0; }
intptr_t GetWindowLongPtr(HWND, int) { return 0; }
LRESULT CallWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}
LRESULT SendMessage(HWND, uint32_t, WPARAM, LPARAM) { return 0; }
LRESULT DefWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }
HCURSOR LoadCursor(void*, uintptr_t) { return nullptr; }
HCURSOR SetCursor(HCURSOR) { return nullptr; }
HCURSOR GetCursor() { return nullptr; }
uintptr_t CursorId(HCURSOR) { return 0; }
bool SetWindowPresenter(HWND, WindowPresenter*) { return false; }
void SetWindowJobExecutor(WindowJobExecutor) {}

}  // namespace platform
