// Code pages. The workstation has two, as Windows has: the OEM code page
// (what the router calls ASCII) and the ANSI code page. Both are settings of
// the data root, in the registry where Windows keeps them:
// HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\Nls\CodePage",
// values "OEMCP" and "ACP" (decimal numbers). Defaults: OEM 850 and ANSI
// 1252, which hold every letter of the host's CCSID 37.
//
// Every code page is a single-byte table of 256 characters, built once from
// the C library's iconv tables. The same tables serve the host's EBCDIC
// CCSIDs (37, 273, ..., 1140-1149), so host and workstation texts convert
// through one mechanism. The system keeps single-byte texts; conversions to
// and from UTF-8 serve display (Qt) and files written for people.
//
// Nothing is lost silently: a character the target cannot hold becomes the
// target's substitute character, and every conversion can count where that
// happened (Substitutions).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// Where substitutions happened in one conversion: how many characters, and
// the 1-based position (in the source) of the first.
struct Substitutions {
  std::size_t count = 0;
  std::size_t first = 0;
  void add(std::size_t position) {
    if (count++ == 0) first = position;
  }
};

class CodePage {
 public:
  // The code page of that number (a Windows code page or an IBM CCSID,
  // which share their numbers), or null when there is no table for it.
  static const CodePage* Find(int number);
  // The numbers Find knows. The single-byte EBCDIC CCSIDs of European hosts
  // and the workstation pages of Western and Central Europe.
  static const std::array<int, 26>& Known();

  int number() const { return number_; }
  bool ebcdic() const { return ebcdic_; }
  // What stands for a character this page cannot hold: 0x3F (SUB) in
  // EBCDIC, 0x1A (SUB) in the IBM PC pages, '?' in the Windows pages, as
  // each system's own conversions write it.
  uint8_t substitute() const { return substitute_; }
  // The blank: 0x40 in EBCDIC, 0x20 elsewhere.
  uint8_t blank() const { return ebcdic_ ? 0x40 : 0x20; }

  char32_t toUnicode(uint8_t byte) const { return toUnicode_[byte]; }
  // False when the page has no byte for the character. ASCII, the common
  // case, takes no lookup.
  bool fromUnicode(char32_t code, uint8_t& byte) const {
    if (code < 0x80 && asciiHeld_[code]) {
      byte = fromAscii_[code];
      return true;
    }
    return fromUnicodeBeyondAscii(code, byte);
  }

  // Appends the UTF-8 text in this page; malformed UTF-8 counts one
  // substitution per bad byte. Answers the number of characters (bytes)
  // appended.
  std::size_t appendFromUtf8(std::string_view utf8, std::string& out, Substitutions* substitutions = nullptr) const;
  std::string toUtf8(std::string_view text) const;

 private:
  CodePage(int number, bool ebcdic, uint8_t substitute, const std::array<char32_t, 256>& toUnicode);
  friend class CodePageRegistry;
  bool fromUnicodeBeyondAscii(char32_t code, uint8_t& byte) const;

  int number_;
  bool ebcdic_;
  uint8_t substitute_;
  std::array<char32_t, 256> toUnicode_;
  std::array<uint8_t, 128> fromAscii_{};  // the common case without a lookup
  std::array<bool, 128> asciiHeld_{};
  std::unordered_map<char32_t, uint8_t> fromUnicode_;
};

// A byte-for-byte table from one code page to another, with the source
// bytes that have no counterpart (those map to the target's substitute).
struct ByteTranslation {
  std::array<uint8_t, 256> table{};
  std::array<bool, 256> missing{};
  // Both in one entry per byte (the target byte, 0x100 when missing), so
  // that converting takes one load per byte, as a plain table does.
  std::array<uint16_t, 256> entries{};
  // Converts `length` bytes (source and target may be the same buffer).
  void convert(const uint8_t* source, uint8_t* target, std::size_t length, Substitutions* substitutions) const;
};
// Built once per pair and kept.
const ByteTranslation& Translation(const CodePage& from, const CodePage& to);

// The workstation's code pages from the data root's settings, read once per
// data root. An unknown number falls back to the default (and says so on the
// debug output).
const CodePage& OemCodePage();
const CodePage& AnsiCodePage();
inline constexpr int kDefaultOemCodePage = 850;
inline constexpr int kDefaultAnsiCodePage = 1252;
// Writes both settings for the data root and uses them from now on; false
// when a number has no table (nothing is changed then).
bool SetWorkstationCodePages(int oem, int ansi);

// Byte-for-byte conversions (same length). A character without a
// counterpart becomes the target's substitute (no best-fit guesses: what is
// written is exact), counted in `substitutions` when given.
std::string AnsiToOem(std::string_view ansi, Substitutions* substitutions = nullptr);
std::string OemToAnsi(std::string_view oem, Substitutions* substitutions = nullptr);
// In place, as CharToOemBuff / OemToCharBuff.
void CharToOemBuff(const char* source, char* target, std::size_t length);
void OemToCharBuff(const char* source, char* target, std::size_t length);

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8, Substitutions* substitutions = nullptr);
std::string OemToUtf8(std::string_view oem);
std::string Utf8ToOem(std::string_view utf8, Substitutions* substitutions = nullptr);

// The user's default locale decimal separator: the first character of the
// registry value HKEY_CURRENT_USER "Control Panel\International" "sDecimal",
// else of the C library's locale (LC_NUMERIC from the environment), else '.'.
char UserDecimalSeparator();

// Whether the current run refuses to substitute (the command line's
// --strict): commands that convert texts stop instead, before they write or
// send anything. Process-wide; off by default.
void SetRefuseSubstitutions(bool refuse);
bool RefuseSubstitutions();

// The report a command made of the substitutes it wrote (ANSI text; empty
// when none), kept for the process: a caller running commands without a
// person (the batch host) tells this notice apart from a message that needs
// an answer.
void PublishSubstitutionReport(std::string ansiText);
std::string SubstitutionReport();

}  // namespace platform
