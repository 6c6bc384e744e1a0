/*
 * StringTable loads a module at run time and looks up a string-loading entry point in it; Messages
 * shows message boxes whose texts and titles come from that table. load first releases any earlier
 * module, so a table holds at most one module. When the module or the entry point is missing,
 * nothing stays loaded. Every lookup on an unloaded table then yields an empty string.
 */
#include "composer/resources.h"

#include <array>

namespace composer {

StringTable::~StringTable() { release(); }

bool StringTable::load(std::string_view moduleName) {
  release();
  module_ = platform::LoadLibrary(moduleName);
  if (module_ == nullptr) return false;
  loadString_ = platform::GetProc<LoadStringProc>(module_, kLoadStringEntry);
  // A module without the entry point is freed at once, so module_ and loadString_ are only ever
  // both set or both null.
  if (loadString_ == nullptr) release();
  return loaded();
}

void StringTable::release() {
  if (module_ != nullptr) platform::FreeLibrary(module_);
  module_ = nullptr;
  loadString_ = nullptr;
}

std::string StringTable::loadString(uint32_t id) const {
  if (loadString_ == nullptr) return {};
  // Texts are read into a 256-byte buffer, so longer ones come back cut. A failed or empty lookup
  // gives an empty string.
  std::array<char, 256> buffer{};
  const int copied = loadString_(id, buffer.data(), static_cast<int>(buffer.size()));
  if (copied <= 0) return {};
  buffer.back() = '\0';  // a module that ignores the size still ends here
  return std::string(buffer.data());
}

int Messages::show(std::string_view text, std::string_view title, uint32_t style) {
  return platform::MessageBox(owner_, text, title, style);
}

void Messages::warnText(std::string_view text) {
  platform::MessageBeep(platform::MB_OK);
  show(text, strings_.loadString(strings::kTitle), platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void Messages::warning(uint32_t id) { warnText(strings_.loadString(id)); }

void Messages::information(uint32_t id) {
  platform::MessageBeep(platform::MB_OK);
  show(strings_.loadString(id), strings_.loadString(strings::kInformationTitle),
       platform::MB_OK | platform::MB_ICONINFORMATION);
}

void Messages::failure(uint32_t id) {
  show(strings_.loadString(id), strings_.loadString(strings::kTitle), platform::MB_OK | platform::MB_ICONSTOP);
}

bool Messages::question(uint32_t id) {
  return show(strings_.loadString(id), strings_.loadString(strings::kTitle),
              platform::MB_YESNO | platform::MB_ICONSTOP) == platform::IDYES;
}

void Messages::listFull() {
  // Unlike the other boxes, this one uses the fixed product title rather than a loaded one.
  show(strings_.loadString(strings::kListFull), kProductTitle, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void Messages::unsupportedTypes(std::string_view fileText) {
  // The file text is placed between two loaded fragments and shown as an ordinary warning.
  warnText(strings_.loadString(strings::kUnsupportedTypesBefore) + std::string(fileText) +
           strings_.loadString(strings::kUnsupportedTypesAfter));
}

}  // namespace composer
