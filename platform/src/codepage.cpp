#include "platform/codepage.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <optional>
#include <unordered_map>

#include "platform/registry.h"
#include "utf8.h"

namespace platform {

namespace {

using Table = std::array<char16_t, 128>;  // the code points of bytes 0x80..0xFF

// Windows-1252. The five bytes that the code page leaves undefined map to
// the C1 controls of the same value, as Windows' own conversion does, so
// that every byte survives a round trip.
constexpr Table kWindows1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Code page 437, the original IBM PC set (letters, box drawing, Greek and
// mathematical signs). Bytes below 0x80 are ASCII, controls included.
constexpr Table kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

class CodePage {
 public:
  explicit CodePage(const Table& high) : high_(high) {
    for (std::size_t i = 0; i < high.size(); ++i) reverse_[high[i]] = static_cast<char>(0x80 + i);
  }

  char32_t toUnicode(char byte) const {
    auto b = static_cast<unsigned char>(byte);
    return b < 0x80 ? b : high_[b - 0x80];
  }

  char fromUnicode(char32_t code) const {
    if (code < 0x80) return static_cast<char>(code);
    auto it = reverse_.find(code);
    return it == reverse_.end() ? '?' : it->second;
  }

 private:
  const Table& high_;
  std::unordered_map<char32_t, char> reverse_;
};

const CodePage& Ansi() {
  static const CodePage* page = new CodePage(kWindows1252);
  return *page;
}

const CodePage& Oem() {
  static const CodePage* page = new CodePage(kCodePage437);
  return *page;
}

std::string Recode(std::string_view text, const CodePage& from, const CodePage& to) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = to.fromUnicode(from.toUnicode(text[i]));
  return out;
}

std::string ToUtf8(std::string_view text, const CodePage& page) {
  std::string out;
  out.reserve(text.size());
  for (char byte : text) utf8::Append(out, page.toUnicode(byte));
  return out;
}

std::string FromUtf8(std::string_view text, const CodePage& page) {
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  while (cursor < text.size()) out += page.fromUnicode(utf8::Next(text, cursor));
  return out;
}

std::optional<char> LocaleDecimalSeparator() {
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  std::string radix = nl_langinfo_l(RADIXCHAR, locale);
  freelocale(locale);
  if (radix.empty()) return std::nullopt;
  // Locales give UTF-8 (or plain ASCII); the system wants an ANSI byte.
  return Utf8ToAnsi(radix).front();
}

}  // namespace

std::string AnsiToOem(std::string_view ansi) { return Recode(ansi, Ansi(), Oem()); }
std::string OemToAnsi(std::string_view oem) { return Recode(oem, Oem(), Ansi()); }

void CharToOemBuff(const char* source, char* target, std::size_t length) {
  if (!source || !target) return;
  for (std::size_t i = 0; i < length; ++i) target[i] = Oem().fromUnicode(Ansi().toUnicode(source[i]));
}

void OemToCharBuff(const char* source, char* target, std::size_t length) {
  if (!source || !target) return;
  for (std::size_t i = 0; i < length; ++i) target[i] = Ansi().fromUnicode(Oem().toUnicode(source[i]));
}

std::string AnsiToUtf8(std::string_view ansi) { return ToUtf8(ansi, Ansi()); }
std::string Utf8ToAnsi(std::string_view utf8) { return FromUtf8(utf8, Ansi()); }
std::string OemToUtf8(std::string_view oem) { return ToUtf8(oem, Oem()); }
std::string Utf8ToOem(std::string_view utf8) { return FromUtf8(utf8, Oem()); }

char UserDecimalSeparator() {
  std::optional<std::string> fromRegistry =
      RegReadString(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal");
  if (fromRegistry && !fromRegistry->empty()) return fromRegistry->front();
  return LocaleDecimalSeparator().value_or('.');
}

}  // namespace platform
