// Arbitrary bytes as a headless dialog script or a shared window list:
// parsing must not crash, and a window list must read back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dialog_renderer.h"
#include "window_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<platform::DialogScript> script = platform::ParseDialogScript(text, &error);
  if (!script && error.empty()) std::abort();

  platform::windows::WindowList list = platform::windows::ParseWindowList(text);
  std::string once = platform::windows::FormatWindowList(list);
  if (platform::windows::FormatWindowList(platform::windows::ParseWindowList(once)) != once) std::abort();
  platform::windows::AllocateHandle(list);
  return 0;
}
