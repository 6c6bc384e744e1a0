// What the dialog runtime needs of the window registry beyond the public
// API: child windows (controls), which are local to their process and
// never listed in the shared window list.
#pragma once

#include <string_view>

#include "platform/window.h"

namespace platform::windows {

// A child window of a window of this process, with its control id. Its
// handle is above the top-level range (2^31 and up). Destroyed with its
// parent. WM_CREATE is not sent.
HWND CreateChildWindow(HWND parent, int id, std::string_view className, WNDPROC procedure, bool visible,
                       bool enabled);

// Children of a window, in creation order.
std::vector<HWND> ChildWindows(HWND parent);

}  // namespace platform::windows
