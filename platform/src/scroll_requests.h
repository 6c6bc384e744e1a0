// The scroll requests by the names headless scripts and transcripts use.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dialog.h"

namespace platform::dialogs {

struct ScrollRequestName {
  std::string_view name;
  uint16_t request;
};

inline constexpr ScrollRequestName kScrollRequestNames[] = {
    {"lineup", SB_LINEUP},       {"linedown", SB_LINEDOWN}, {"pageup", SB_PAGEUP},
    {"pagedown", SB_PAGEDOWN},   {"top", SB_TOP},           {"bottom", SB_BOTTOM},
    {"thumb", SB_THUMBPOSITION}, {"track", SB_THUMBTRACK},  {"end", SB_ENDSCROLL},
};

}  // namespace platform::dialogs
