/*
 * Wraps the spreadsheet's C API. Value builds argument XLOPERs that own their text, Call and
 * CallWith pass them to Excel4v, and Result frees what the program allocated for an answer.
 * CellValueOf and ValueOf convert between XLOPERs and CellValue, and the remaining functions are
 * small commands built on Call.
 */
#include "xl/xl_call.h"

#include <algorithm>

namespace addin::xl {

std::string CountedString(std::string_view text) {
  // The first byte holds the length, so text is cut at kCountedStringLimit: abc becomes a byte 3
  // followed by abc.
  const std::size_t length = std::min(text.size(), kCountedStringLimit);
  std::string counted(1, static_cast<char>(length));
  counted.append(text.substr(0, length));
  return counted;
}

Value Value::Text(std::string_view ansi) { return Counted(CountedString(ansi)); }

Value Value::Counted(const std::string& counted) {
  Value v;
  // An empty input becomes a lone zero length byte, so get() always points at a length byte.
  v.text_ = counted.empty() ? std::string(1, '\0') : counted;
  v.oper_.xltype = xltypeStr;
  return v;
}

Value Value::Number(double number) {
  Value v;
  v.oper_.xltype = xltypeNum;
  v.oper_.val.num = number;
  return v;
}

Value Value::Integer(int16_t integer) {
  Value v;
  v.oper_.xltype = xltypeInt;
  v.oper_.val.w = integer;
  return v;
}

Value Value::Logical(bool logical) {
  Value v;
  v.oper_.xltype = xltypeBool;
  v.oper_.val.xbool = logical ? 1 : 0;
  return v;
}

Value Value::Missing() {
  Value v;
  v.oper_.xltype = xltypeMissing;
  return v;
}

Value Value::Area(int firstRow, int lastRow, int firstColumn, int lastColumn) {
  Value v;
  v.oper_.xltype = xltypeSRef;
  v.oper_.val.sref.count = 1;
  // Rows are narrowed to 16 bits and columns to 8, the widths of XLREF's fields.
  v.oper_.val.sref.ref.rwFirst = static_cast<uint16_t>(firstRow);
  v.oper_.val.sref.ref.rwLast = static_cast<uint16_t>(lastRow);
  v.oper_.val.sref.ref.colFirst = static_cast<uint8_t>(firstColumn);
  v.oper_.val.sref.ref.colLast = static_cast<uint8_t>(lastColumn);
  return v;
}

Value::Value(const Value& other) : oper_(other.oper_), text_(other.text_) {}

XLOPER* Value::get() {
  // The pointer is set on each call because a copied Value holds its text in its own buffer. A
  // pointer from get() holds only while this Value lives unchanged.
  if ((oper_.xltype & xltypeMask) == xltypeStr) oper_.val.str = text_.data();
  return &oper_;
}

// arguments is held by value, so every pointer stays valid until CallWith returns.
int Call(int function, XLOPER* result, std::vector<Value> arguments) {
  std::vector<XLOPER*> pointers;
  pointers.reserve(arguments.size());
  for (Value& argument : arguments) pointers.push_back(argument.get());
  return CallWith(function, result, std::move(pointers));
}

int CallWith(int function, XLOPER* result, std::vector<XLOPER*> arguments) {
  return Excel4v(function, result, static_cast<int>(arguments.size()), arguments.data());
}

Result::~Result() {
  const uint16_t kind = type();
  // Strings, arrays and references hold memory the program allocated, given back with xlFree.
  if (kind == xltypeStr || kind == xltypeMulti || kind == xltypeRef) Excel4(xlFree, nullptr, 1, &oper_);
}

CellValue CellValueOf(const XLOPER& value) {
  switch (value.xltype & xltypeMask) {
    case xltypeNum: return value.val.num;
    case xltypeStr: {
      const auto* text = reinterpret_cast<const unsigned char*>(value.val.str);
      return text ? std::string(reinterpret_cast<const char*>(text) + 1, text[0]) : std::string();
    }
    case xltypeBool: return value.val.xbool != 0;
    case xltypeInt: return static_cast<int32_t>(value.val.w);
    case xltypeErr: return ErrorCell{value.val.err};
    case xltypeNil:
    case xltypeMissing: return EmptyCell{};
    default: return OtherCell{};
  }
}

Value ValueOf(const CellValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return Value::Number(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return Value::Text(*text);
  // Integers are narrowed to 16 bits; errors, empty and other cells become a missing argument.
  if (const auto* integer = std::get_if<int32_t>(&value)) return Value::Integer(static_cast<int16_t>(*integer));
  if (const auto* logical = std::get_if<bool>(&value)) return Value::Logical(*logical);
  return Value::Missing();
}

std::optional<XLREF> SelectedArea() {
  Result selection;
  if (Call(xlfSelection, selection.get()) != xlretSuccess) return std::nullopt;
  const XLOPER& s = *selection;
  if (selection.type() == xltypeSRef) return s.val.sref.ref;
  // Of a multi-area selection only the first area is given.
  if (selection.type() == xltypeRef && s.val.mref.lpmref && s.val.mref.lpmref->count > 0) {
    return s.val.mref.lpmref->reftbl[0];
  }
  return std::nullopt;
}

bool Alert(const std::string& text, int type) {
  Result answer;
  Call(xlcAlert, answer.get(), {Value::Text(text), Value::Number(type)});
  // True only when the answer is a logical TRUE.
  return answer.type() == xltypeBool && (*answer).val.xbool != 0;
}

void ShowStatus(const std::string& text) { Call(xlcMessage, nullptr, {Value::Logical(true), Value::Text(text)}); }

void RestoreStatus() { Call(xlcMessage, nullptr, {Value::Logical(false)}); }

}  // namespace addin::xl
