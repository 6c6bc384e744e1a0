// The add-in's localisation library XlRes32: every text the user sees and
// every dialog template. Loaded once when the add-in is loaded and held
// until it is unloaded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/module.h"

namespace addin {

// Numbers of the texts the add-in shows.
namespace strings {
inline constexpr uint32_t kNoActiveSheet = 1;
inline constexpr uint32_t kEngineNotLoadable = 2;
inline constexpr uint32_t kWorking = 3;
inline constexpr uint32_t kProgressRow = 4;  // one %d: the row count
inline constexpr uint32_t kStopAsk = 5;
inline constexpr uint32_t kTransferFailed = 7;
inline constexpr uint32_t kExportNotStarted = 8;
inline constexpr uint32_t kComposerNotStartable = 9;
inline constexpr uint32_t kMenuName = 22;
inline constexpr uint32_t kToolbarName = 24;
inline constexpr uint32_t kExportNeedsTwoRows = 26;
inline constexpr uint32_t kBadHeaderCell = 27;
inline constexpr uint32_t kTargetMissing = 28;
inline constexpr uint32_t kMemberMissing = 29;
inline constexpr uint32_t kNoStorage = 200;
// Texts of the checks this add-in makes beyond the original set.
inline constexpr uint32_t kTooManyColumns = 210;
inline constexpr uint32_t kStatementTooLong = 211;
inline constexpr uint32_t kBadHostName = 212;
inline constexpr uint32_t kRecordRefused = 213;  // %d row, %s field, %s reason
inline constexpr uint32_t kValueDoesNotFit = 214;
inline constexpr uint32_t kErrorValueInCell = 215;
inline constexpr uint32_t kTextsCut = 216;           // %d cells
inline constexpr uint32_t kMoreFieldsThanColumns = 217;
inline constexpr uint32_t kParameterTooLong = 218;
inline constexpr uint32_t kNotASelect = 219;
inline constexpr uint32_t kRowsLeftOut = 220;   // %d rows
inline constexpr uint32_t kTextsCutToFields = 221;  // %d cells, %d row, %s field
inline constexpr uint32_t kNothingChanged = 222;
inline constexpr uint32_t kMemberExists = 223;  // %s the member
inline constexpr uint32_t kCellsSubstituted = 224;       // %d cells, %d row, %s field
inline constexpr uint32_t kRunRefusesSubstitute = 225;   // %d row, %s field
inline constexpr uint32_t kSendRefusesSubstitute = 226;  // %d row, %s field
inline constexpr uint32_t kNoHostCounterpart = 227;      // after kRecordRefused
inline constexpr uint32_t kQueryFileGone = 228;          // %s the file, %s the record and its range
inline constexpr uint32_t kNothingToRefresh = 229;
inline constexpr uint32_t kRecordOnAnotherSheet = 230;   // %s the record, %s its sheet
}  // namespace strings

class Resources {
 public:
  // Loads "XlRes32.DLL"; false when it cannot be loaded.
  bool load();
  void release();
  bool loaded() const { return module_ != nullptr; }
  platform::ModuleHandle module() const { return module_; }
  // The text of a number, at most 254 characters; empty when the library
  // or the number is missing.
  std::string text(uint32_t id) const;
  // The text with its one "%d" replaced by `number`.
  std::string format(uint32_t id, long number) const;
  // The text with each "%d" or "%s" replaced by the next argument, in order.
  std::string format(uint32_t id, std::initializer_list<std::string> arguments) const;

 private:
  platform::ModuleHandle module_ = nullptr;
};

// The one instance of the add-in.
Resources& TheResources();

}  // namespace addin
