/*
 * Checks dialog templates and reads strings, dialog templates and bitmaps from a module by calling
 * entry points that the module exports. It also turns a code address into a module handle that
 * stays valid. A template is returned only after CheckDialogTemplate accepts it, and each check
 * returns the first reason for refusal as text, with an empty string meaning accepted. Pinned
 * modules are kept in a process-wide set guarded by a mutex.
 */
#include "platform/resource.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/debug.h"
#include "text.h"

namespace platform {

namespace {

using LoadStringProc = int (*)(uint32_t id, char* buffer, int size);
using TemplatesProc = const DialogTemplate* (*)(uint32_t* count);
using BitmapsProc = const BitmapResource* (*)(uint32_t* count);

// Treats every value up to Picture's as a known kind.
bool KnownKind(ControlKind kind) { return static_cast<uint8_t>(kind) <= static_cast<uint8_t>(ControlKind::Picture); }

// strnlen stops after kMaxResourceText + 1 bytes, so a long or unterminated text is never scanned
// further. A text of exactly the limit passes, and one more character fails.
bool TextTooLong(const char* text) { return strnlen(text, kMaxResourceText + 1) > kMaxResourceText; }

// An empty result means the rectangle is acceptable; only negative sizes are refused, and any
// position is allowed.
std::string CheckRect(const DialogRect& rect, const std::string& what) {
  if (rect.cx < 0 || rect.cy < 0) return what + " has a negative size";
  return {};
}

// The id -1 passes here and is also exempt from the duplicate check in CheckDialogTemplate.
std::string CheckControl(const DialogControl& control, std::size_t index) {
  std::string what = "control " + std::to_string(index) + " (id " + std::to_string(control.id) + ")";
  if (control.id < -1 || control.id > 0xFFFF) return what + " has an id outside 0..65535";
  if (!KnownKind(control.kind)) return what + " is of an unknown kind";
  if (!control.text) return what + " has no text";
  if (TextTooLong(control.text)) return what + " has a text over " + std::to_string(kMaxResourceText) + " characters";
  return CheckRect(control.rect, what);
}

// Symbols the module itself defines (not those of its dependencies, such
// as the platform library).
template <typename Proc>
Proc ModuleEntry(ModuleHandle module, const char* name) {
  // A null module gives null without calling GetProc.
  return module ? GetProc<Proc>(module, name) : nullptr;
}

struct AddressModules {
  std::mutex mutex;
  std::set<std::string> pinned;
};

// Allocated once and never deleted, so it is still usable during process exit.
AddressModules& Pinned() {
  static auto* modules = new AddressModules;
  return *modules;
}

}  // namespace

// The pointers are checked before any text is read, and controls may be null only when
// controlCount is zero. Checking stops at the first failing control.
std::string CheckDialogTemplate(const DialogTemplate& dialog) {
  if (!dialog.name || !dialog.caption || !dialog.fontName) return "the template lacks its name, caption or font";
  if (!*dialog.name) return "the template has an empty name";
  if (TextTooLong(dialog.name) || TextTooLong(dialog.caption) || TextTooLong(dialog.fontName)) {
    return "a text of the template is too long";
  }
  if (dialog.fontPointSize == 0 || dialog.fontPointSize > 72) return "the font size is outside 1..72";
  if (std::string why = CheckRect(dialog.rect, "the dialog"); !why.empty()) return why;
  if (dialog.controlCount > kMaxDialogControls) return "the template has more than 512 controls";
  if (dialog.controlCount > 0 && !dialog.controls) return "the template's controls are missing";
  std::set<int> ids;
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const DialogControl& control = dialog.controls[i];
    if (std::string why = CheckControl(control, i); !why.empty()) return why;
    if (control.id != -1 && !ids.insert(control.id).second) {
      return "the id " + std::to_string(control.id) + " is used twice";
    }
  }
  return {};
}

// With a usable buffer the result is always terminated. A count from the module that is negative
// or does not leave room for the zero counts as nothing loaded: with size 10 and a reply of 10,
// the buffer becomes "" and 0 is returned.
int LoadString(ModuleHandle module, uint32_t id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  auto load = ModuleEntry<LoadStringProc>(module, "NvLoadString");
  if (!load) return 0;
  int copied = load(id, buffer, size);
  if (copied < 0 || copied >= size) copied = 0;
  buffer[copied] = 0;
  return copied;
}

// A missing string and an empty one both give "".
std::string LoadString(ModuleHandle module, uint32_t id) {
  // Windows' strings are at most 4095 characters.
  std::vector<char> buffer(4096);
  int copied = LoadString(module, id, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(copied));
}

// At most 4096 entries are scanned, whatever count says. The first entry whose name matches
// decides the result: if it fails the checks, the reason is logged and null is returned without
// looking further.
const DialogTemplate* FindDialogTemplate(ModuleHandle module, std::string_view name) {
  auto templates = ModuleEntry<TemplatesProc>(module, "NvDialogTemplates");
  if (!templates) return nullptr;
  uint32_t count = 0;
  const DialogTemplate* list = templates(&count);
  if (!list) return nullptr;
  for (uint32_t i = 0; i < count && i < 4096; ++i) {
    const DialogTemplate& dialog = list[i];
    if (!dialog.name || !text::EqualsNoCase(dialog.name, name)) continue;
    if (std::string why = CheckDialogTemplate(dialog); !why.empty()) {
      OutputDebugString("[platform] dialog template " + std::string(name) + " refused: " + why + "\n");
      return nullptr;
    }
    return &dialog;
  }
  return nullptr;
}

// The span points into the module's own data, not a copy. Entries without a name or data are
// skipped.
std::span<const uint8_t> FindBitmap(ModuleHandle module, std::string_view name) {
  auto bitmaps = ModuleEntry<BitmapsProc>(module, "NvBitmaps");
  if (!bitmaps) return {};
  uint32_t count = 0;
  const BitmapResource* list = bitmaps(&count);
  for (uint32_t i = 0; list && i < count && i < 4096; ++i) {
    if (list[i].name && list[i].data && text::EqualsNoCase(list[i].name, name)) return {list[i].data, list[i].size};
  }
  return {};
}

// dladdr names the file holding the address, and LoadLibrary adds a reference to it. The first
// load per path stays pinned. Later loads give their extra reference back, and the handle is still
// returned because the pinned reference keeps the module loaded. The mutex stops two threads from
// both pinning the same path.
ModuleHandle ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return nullptr;
  // The module is loaded by its path once more and never freed: its
  // handle then stays valid for the life of the process.
  std::lock_guard guard(Pinned().mutex);
  std::string path = info.dli_fname;
  ModuleHandle module = LoadLibrary(path);
  if (module && !Pinned().pinned.insert(path).second) FreeLibrary(module);
  return module;
}

}  // namespace platform
