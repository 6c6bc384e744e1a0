// A module with resources the way localisation modules carry them: strings
// through NvLoadString, dialog templates and a bitmap. BROKENDLG uses an id
// twice, which the platform must refuse.
#include <cstring>

#include "platform/module.h"
#include "platform/resource.h"

namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;

// Ids 1 and 2 are the OK and Cancel ids that dialog procedures end on, and 101 is the edit control
// whose text dialog_peer reads back after OK.
constexpr DialogControl kAskControls[] = {
    {100, ControlKind::Static, {6, 8, 40, 8}, "&Name:", platform::SS_RIGHT},
    {101, ControlKind::Edit, {50, 6, 80, 12}, "", platform::WS_TABSTOP | platform::WS_BORDER | platform::ES_AUTOHSCROLL},
    {1, ControlKind::DefPushButton, {140, 6, 50, 14}, "OK", platform::WS_TABSTOP},
    {2, ControlKind::PushButton, {140, 24, 50, 14}, "Cancel", platform::WS_TABSTOP},
};

// Both controls carry id 1. This duplicate is what makes the platform refuse this template.
constexpr DialogControl kBrokenControls[] = {
    {1, ControlKind::PushButton, {0, 0, 10, 10}, "A", 0},
    {1, ControlKind::PushButton, {0, 20, 10, 10}, "B", 0},
};

// The last field is the control count, which must match its array: 4 for kAskControls, 2 for
// kBrokenControls.
constexpr DialogTemplate kTemplates[] = {
    {"ASKDLG", "Ask", "MS Sans Serif", 8, {20, 20, 196, 44}, platform::WS_POPUP | platform::WS_CAPTION,
     kAskControls, 4},
    {"BROKENDLG", "Broken", "MS Sans Serif", 8, {0, 0, 50, 50}, platform::WS_POPUP, kBrokenControls, 2},
};

constexpr uint8_t kPixel[] = {'B', 'M', 1, 2, 3};

// The size comes from sizeof, so kPixel can change length without editing this entry.
constexpr platform::BitmapResource kBitmaps[] = {{"download.bmp", kPixel, sizeof kPixel}};

}  // namespace

NV_DIALOG_TEMPLATES(kTemplates)
NV_BITMAPS(kBitmaps)

NV_EXPORT int NvLoadString(uint32_t id, char* buffer, int size) {
  // A null buffer or a non-positive size writes nothing and returns 0, the same count an empty
  // string gives.
  if (!buffer || size <= 0) return 0;
  // Ids other than 1 and 2 yield the empty string, so only the terminator is written and 0
  // returned.
  const char* text = id == 1 ? "Norvane" : id == 2 ? "A somewhat longer string" : "";
  int count = static_cast<int>(std::strlen(text));
  // Truncation leaves room for the terminator: with size 8, the 24-character id-2 string copies 7
  // characters and returns 7.
  if (count > size - 1) count = size - 1;
  std::memcpy(buffer, text, static_cast<std::size_t>(count));
  buffer[count] = 0;
  return count;
}
