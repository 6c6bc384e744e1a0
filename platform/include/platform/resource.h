// Resources carried by a module: numbered strings, dialog templates and
// bitmaps. A module offers them through exported entries that the
// platform looks up by name, so a localisation module needs nothing but
// this header (no link to the platform library):
//
//   NV_EXPORT int NvLoadString(uint32_t id, char* buffer, int size);
//       the strings, in the manner of LoadStringA (see l10n/README.md);
//   NV_EXPORT const platform::DialogTemplate* NvDialogTemplates(uint32_t* count);
//       the module's dialog templates, an array of *count entries;
//   NV_EXPORT const platform::BitmapResource* NvBitmaps(uint32_t* count);
//       the module's bitmaps (PNG or BMP file bytes), likewise.
//
// NV_DIALOG_TEMPLATES(array) and NV_BITMAPS(array) below define the last two
// from a constexpr array. Templates are plain data in the module's
// read-only memory; the platform checks each one before use (see
// CheckDialogTemplate) and refuses a malformed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/module.h"

namespace platform {

// Window and control styles (the Windows values) used in templates.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t DS_MODALFRAME = 0x80;
constexpr uint32_t SS_LEFT = 0x0;
constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_ALIGNMASK = 0x3;
constexpr uint32_t ES_MULTILINE = 0x4;
constexpr uint32_t ES_UPPERCASE = 0x8;
constexpr uint32_t ES_PASSWORD = 0x20;
constexpr uint32_t ES_AUTOHSCROLL = 0x80;
constexpr uint32_t ES_READONLY = 0x800;
constexpr uint32_t LBS_NOTIFY = 0x1;
constexpr uint32_t LBS_SORT = 0x2;
constexpr uint32_t CBS_DROPDOWN = 0x2;      // editable text with a list
constexpr uint32_t CBS_DROPDOWNLIST = 0x3;  // choice from the list only
constexpr uint32_t CBS_SORT = 0x100;

// What a control is. The kind decides the widget and the notifications;
// style bits refine it (alignment, border, sorting, tab stop, group start).
enum class ControlKind : uint8_t {
  Static,         // a label
  Edit,           // one line of text (ES_MULTILINE for more)
  PushButton,
  DefPushButton,  // the button Enter chooses
  CheckBox,       // checks itself when clicked
  RadioButton,    // checks itself and clears the others of its group
  GroupBox,       // a frame with a caption
  ListBox,
  ComboBox,       // CBS_DROPDOWNLIST or CBS_DROPDOWN
  VScrollBar,
  HScrollBar,
  Picture,        // shows the module bitmap named by its text
};

// A rectangle in dialog units: x and cx in quarters of the template font's
// average character width, y and cy in eighths of its height.
struct DialogRect {
  int16_t x = 0;
  int16_t y = 0;
  int16_t cx = 0;
  int16_t cy = 0;
};

struct DialogControl {
  int id = 0;  // 0..65535; -1 (static texts nobody addresses) is allowed
  ControlKind kind = ControlKind::Static;
  DialogRect rect;
  const char* text = "";  // Windows-1252; '&' marks the mnemonic
  uint32_t style = 0;     // visible unless kHidden; WS_DISABLED, WS_TABSTOP, WS_GROUP, kind styles
};

// A control that starts hidden. Windows templates show a control only with
// WS_VISIBLE; ours show every control unless it carries this bit (the bit
// of WS_MINIMIZE, which no control uses).
constexpr uint32_t kHidden = 0x20000000;

struct DialogTemplate {
  const char* name = "";        // looked up without regard to case
  const char* caption = "";
  const char* fontName = "MS Sans Serif";
  uint16_t fontPointSize = 8;
  DialogRect rect;               // position relative to the owner, size of the client area
  uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  const DialogControl* controls = nullptr;
  uint32_t controlCount = 0;
};

struct BitmapResource {
  const char* name = "";         // looked up without regard to case
  const uint8_t* data = nullptr; // a PNG or BMP file's bytes
  uint32_t size = 0;
};

// Limits a template must keep: CheckDialogTemplate refuses one beyond them.
constexpr uint32_t kMaxDialogControls = 512;
constexpr std::size_t kMaxResourceText = 4096;

// Empty when the template is sound; otherwise why it is not (null texts,
// too many controls, an id twice, a rectangle with negative size, an
// unknown kind, texts longer than kMaxResourceText).
std::string CheckDialogTemplate(const DialogTemplate& dialog);

// LoadString: the string of number id from the module's NvLoadString, at
// most size - 1 characters and a zero; returns the characters copied, 0
// when the module has no such string (or no strings at all).
int LoadString(ModuleHandle module, uint32_t id, char* buffer, int size);
std::string LoadString(ModuleHandle module, uint32_t id);

// The module's template of that name (case-insensitive), checked; null
// when the module lacks it or it is malformed (the reason goes to the
// debug output).
const DialogTemplate* FindDialogTemplate(ModuleHandle module, std::string_view name);

// The bytes of the module's bitmap of that name; empty when it has none.
std::span<const uint8_t> FindBitmap(ModuleHandle module, std::string_view name);

// The module that holds the given address: for a library that is linked
// (not loaded by name) and wants its own resources, e.g.
// ModuleFromAddress(reinterpret_cast<const void*>(&SomeExportOfMine)).
// The module stays known for the life of the process. Null when the
// address is in no shared object.
ModuleHandle ModuleFromAddress(const void* address);

}  // namespace platform

#define NV_DIALOG_TEMPLATES(array)                                                         \
  NV_EXPORT const platform::DialogTemplate* NvDialogTemplates(uint32_t* count) {           \
    if (count) *count = static_cast<uint32_t>(sizeof(array) / sizeof((array)[0]));        \
    return array;                                                                          \
  }

#define NV_BITMAPS(array)                                                                  \
  NV_EXPORT const platform::BitmapResource* NvBitmaps(uint32_t* count) {                   \
    if (count) *count = static_cast<uint32_t>(sizeof(array) / sizeof((array)[0]));        \
    return array;                                                                          \
  }
