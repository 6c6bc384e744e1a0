// A second process for the window registry tests: registers one top-level
// window with the class and title given, prints its handle, and reports on
// stdout each message its window receives that the tests look for. Ends when
// its window is closed (or after a minute, so that no peer outlives a failed
// test for long). With "--bring-forward TITLE" it instead does what a second
// copy of a program does: finds the window titled so, shows it, brings it
// forward and gives it the focus; exits 0 when the window was there.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/messages.h"
#include "platform/window.h"

namespace {

using namespace platform;

LRESULT PeerProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE: std::printf("activate %u\n", LOWORD(wParam)); break;
    case WM_SHOWWINDOW: std::printf("show %u\n", static_cast<unsigned>(wParam)); break;
    case WM_SETFOCUS: std::printf("focus\n"); break;
    case WM_DESTROY:
      std::printf("destroy\n");
      PostQuitMessage(0);
      break;
    default: break;
  }
  std::fflush(stdout);
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--bring-forward") {
    HWND first = FindWindow(nullptr, argv[2]);
    if (!first) return 1;
    ShowWindow(first, SW_RESTORE);
    SetForegroundWindow(first);
    SetFocus(first);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_peer CLASS TITLE\n");
    return 2;
  }
  HWND window = CreateWindow(argv[1], argv[2], PeerProcedure);
  if (!window) return 1;
  std::printf("handle %u\n", HandleNumber(window));
  std::fflush(stdout);
  alarm(60);
  MSG message;
  while (GetMessage(&message, nullptr, 0, 0)) DispatchMessage(&message);
  return 0;
}
