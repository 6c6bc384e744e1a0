/*
 * Lets a batch run answer add-ins' message boxes and status texts without a person: each box is
 * echoed to standard error, then answered by the notice handler, a queued answer or a default, and
 * status texts are echoed at most once a second.
 */
#include "sheet/batch.h"

#include <iostream>

#include "platform/codepage.h"

namespace sheet {

int BatchUi::messageBox(platform::HWND, std::string_view text, std::string_view caption, uint32_t style) {
  const std::string utf8 = platform::AnsiToUtf8(text);
  std::cerr << "[" << platform::AnsiToUtf8(caption) << "] " << utf8 << "\n";
  if (notice_ && notice_(utf8)) return platform::IDOK;
  if (!answers_.empty()) {
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  // A box with no handler and no queued answer is counted as unexpected and gets Yes for yes/no
  // styles, else OK, so the run goes on.
  ++unexpected_;
  uint32_t buttons = style & platform::MB_TYPEMASK;
  return buttons == platform::MB_YESNO || buttons == platform::MB_YESNOCANCEL ? platform::IDYES : platform::IDOK;
}

void StatusProgress::statusChanged(const std::string& utf8Text) {
  if (quiet_ || utf8Text.empty()) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::seconds(1)) return;
  shown_ = true;
  last_ = now;
  std::cerr << utf8Text << "\n";
}

}  // namespace sheet
