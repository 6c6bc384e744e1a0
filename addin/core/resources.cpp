/*
 * Loads the localisation library, reads its texts through the library's exported NvLoadString and
 * fills their %d and %s places; load and release share one module handle, and every text is empty
 * until load succeeds.
 */
#include "core/resources.h"

#include <cstdio>

namespace addin {
namespace {

using LoadStringProc = int (*)(uint32_t id, char* buffer, int size);
constexpr int kTextBufferSize = 255;  // 254 characters and the terminator

}  // namespace

bool Resources::load() {
  if (!module_) module_ = platform::LoadLibrary("XlRes32.DLL");
  return module_ != nullptr;
}

void Resources::release() {
  if (module_) platform::FreeLibrary(module_);
  module_ = nullptr;
}

std::string Resources::text(uint32_t id) const {
  if (!module_) return {};
  const auto load = platform::GetProc<LoadStringProc>(module_, "NvLoadString");
  if (!load) return {};
  char buffer[kTextBufferSize] = {};
  const int length = load(id, buffer, kTextBufferSize);
  // A length of zero or less, or one that fills the whole buffer, gives an empty text.
  return std::string(buffer, length > 0 && length < kTextBufferSize ? static_cast<std::size_t>(length) : 0);
}

std::string Resources::format(uint32_t id, long number) const {
  std::string text = this->text(id);
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

std::string Resources::format(uint32_t id, std::initializer_list<std::string> arguments) const {
  std::string text = this->text(id);
  std::size_t from = 0;
  for (const std::string& argument : arguments) {
    std::size_t at = text.find('%', from);
    // A "%" followed by anything but d or s is passed over; a "%" at the very end stops the
    // filling.
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] != 'd' && text[at + 1] != 's')
      at = text.find('%', at + 1);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, argument);
    // Going on after the inserted argument keeps a "%d" inside an argument unfilled; arguments
    // beyond the places are dropped.
    from = at + argument.size();
  }
  return text;
}

Resources& TheResources() {
  static Resources resources;
  return resources;
}

}  // namespace addin
