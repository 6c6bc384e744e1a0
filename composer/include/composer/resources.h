// The composer's texts live in its localisation library "NvdQryRes.dll" and
// are loaded by number; messages are shown through the platform's message
// boxes in the few kinds every page uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/module.h"
#include "platform/ui.h"

namespace composer {

inline constexpr const char* kProductTitle = "Norvane";
inline constexpr const char* kLocalisationModule = "NvdQryRes.dll";
// What a localisation module exports: copies the string of that number and
// a terminating zero into buffer (at most size - 1 characters) and returns
// the number of characters copied; 0 with an empty buffer for a number it
// lacks.
inline constexpr const char* kLoadStringEntry = "NvLoadString";
using LoadStringProc = int (*)(uint32_t id, char* buffer, int size);

// String numbers the core uses itself (the window adds captions and hints).
namespace strings {
inline constexpr uint32_t kTitle = 1501;
inline constexpr uint32_t kNoFileName = 1503;
inline constexpr uint32_t kCannotWrite = 1504;
inline constexpr uint32_t kCannotRead = 1701;
inline constexpr uint32_t kQuitWithoutSaving = 1711;
inline constexpr uint32_t kFilesNotJoined = 1712;
inline constexpr uint32_t kInformationTitle = 1713;
inline constexpr uint32_t kNewerVersion = 1714;
inline constexpr uint32_t kQueryDirectoryUnreachable = 1715;
inline constexpr uint32_t kStatementTooLong = 1716;
inline constexpr uint32_t kUnsupportedTypesBefore = 1717;
inline constexpr uint32_t kUnsupportedTypesAfter = 1718;
inline constexpr uint32_t kNoSelectedField = 1719;
inline constexpr uint32_t kListFull = 3001;
}  // namespace strings

// The loaded localisation library; released when the object goes.
class StringTable {
 public:
  StringTable() = default;
  ~StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Loads the module by its Windows name; false when it cannot be loaded or
  // lacks the string entry.
  bool load(std::string_view moduleName = kLocalisationModule);
  void release();
  bool loaded() const { return loadString_ != nullptr; }

  // The string of that number, read into 256 characters and cut at its
  // first NUL; empty for a number the library lacks (or with no library).
  std::string loadString(uint32_t id) const;

 private:
  platform::ModuleHandle module_ = nullptr;
  LoadStringProc loadString_ = nullptr;
};

// The message kinds of the composer. Each shows the string of its number.
class Messages {
 public:
  explicit Messages(const StringTable& strings) : strings_(strings) {}

  void setOwner(platform::HWND owner) { owner_ = owner; }

  void warning(uint32_t id);        // beep; exclamation; title 1501
  void information(uint32_t id);    // beep; information; title 1713
  void failure(uint32_t id);        // critical; title 1501; no beep
  bool question(uint32_t id);       // Yes/No; critical; title 1501; true for Yes
  void listFull();                  // 3001; exclamation; title "Norvane"; no beep
  void unsupportedTypes(std::string_view fileText);  // beep; 1717 + file + 1718

 private:
  void warnText(std::string_view text);
  int show(std::string_view text, std::string_view title, uint32_t style);

  const StringTable& strings_;
  platform::HWND owner_ = nullptr;
};

}  // namespace composer
