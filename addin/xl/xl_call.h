// Calls into the spreadsheet program through Excel4v, with the temporary
// values they take, and the few services every command uses (alerts, the
// status bar, numbered strings as counted strings).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "xlcall32.h"

namespace addin::xl {

inline constexpr std::size_t kCountedStringLimit = 255;

// A text as the spreadsheet program takes it: one length byte, then at
// most 255 characters (longer texts are cut).
std::string CountedString(std::string_view text);

// A temporary value that lives as long as the object; its text, when it has
// one, is held here.
class Value {
 public:
  static Value Text(std::string_view ansi);
  // A text already in counted form (a length byte first).
  static Value Counted(const std::string& counted);
  static Value Number(double number);
  static Value Integer(int16_t integer);
  static Value Logical(bool logical);
  static Value Missing();
  // A reference to cells of the active sheet.
  static Value Area(int firstRow, int lastRow, int firstColumn, int lastColumn);
  static Value Cell(int row, int column) { return Area(row, row, column, column); }

  Value(const Value& other);
  Value& operator=(const Value&) = delete;
  XLOPER* get();

 private:
  Value() = default;
  XLOPER oper_{};
  std::string text_;
};

// Calls a function with these arguments; returns the xlret code.
int Call(int function, XLOPER* result, std::vector<Value> arguments = {});
// The same with argument values the caller built.
int CallWith(int function, XLOPER* result, std::vector<XLOPER*> arguments);

// A result the spreadsheet program may have allocated, handed back with
// xlFree when it goes.
class Result {
 public:
  Result() { oper_.xltype = xltypeNil; }
  ~Result();
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  XLOPER* get() { return &oper_; }
  const XLOPER& operator*() const { return oper_; }
  uint16_t type() const { return oper_.xltype & xltypeMask; }
  bool isError() const { return type() == xltypeErr; }

 private:
  XLOPER oper_{};
};

// The value of a result as the add-in's cell value.
CellValue CellValueOf(const XLOPER& value);
// A cell value as a temporary value for xlSet.
Value ValueOf(const CellValue& value);

// The first area of the current selection (xlfSelection); nullopt when
// there is none.
std::optional<XLREF> SelectedArea();

// xlcAlert with a text and a type (1: OK and Cancel); true when OK was chosen.
bool Alert(const std::string& text, int type);
// xlcMessage with TRUE and a text, and with FALSE alone.
void ShowStatus(const std::string& text);
void RestoreStatus();

}  // namespace addin::xl
