/*
 * Converts text between single-byte code pages and UTF-8, and between two pages, and keeps the
 * workstation's OEM and ANSI pages. Each supported page's 256-character table is built from iconv
 * on first use and cached for the process, as is each byte-to-byte table between two pages; both
 * caches sit behind mutexes and are never freed, so references handed out stay valid. The
 * workstation pages come from registry settings with fallbacks and are re-read when NORVANE_HOME
 * changes. Conversions report replaced characters through an optional Substitutions object.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/debug.h"
#include "platform/registry.h"
#include "utf8.h"

namespace platform {

namespace {

// Holds the OEMCP and ACP values that name the workstation pages.
constexpr const char* kCodePageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";

// A supported page: its number, the name iconv knows it by, and whether it is EBCDIC, which bars
// it as a workstation page and gives it 0x3F as substitute.
struct KnownPage {
  int number;
  const char* iconvName;
  bool ebcdic;
};

// The single-byte EBCDIC CCSIDs of European hosts (and their euro forms),
// then the workstation pages.
constexpr KnownPage kKnownPages[] = {
    {37, "IBM037", true},    {273, "IBM273", true},   {277, "IBM277", true},   {278, "IBM278", true},
    {280, "IBM280", true},   {284, "IBM284", true},   {285, "IBM285", true},   {297, "IBM297", true},
    {500, "IBM500", true},   {870, "IBM870", true},   {871, "IBM871", true},   {1140, "IBM1140", true},
    {1141, "IBM1141", true}, {1142, "IBM1142", true}, {1143, "IBM1143", true}, {1144, "IBM1144", true},
    {1145, "IBM1145", true}, {1146, "IBM1146", true}, {1147, "IBM1147", true}, {1148, "IBM1148", true},
    {1149, "IBM1149", true}, {437, "IBM437", false},  {850, "IBM850", false},  {852, "IBM852", false},
    {1250, "CP1250", false}, {1252, "CP1252", false},
};

// Of the listed pages only 1250 and 1252 fall in this range.
bool IsWindowsPage(int number) { return number >= 1250 && number <= 1258; }

// One byte through iconv; nullopt when iconv's table leaves it undefined.
std::optional<char32_t> DecodeByte(iconv_t cd, uint8_t byte) {
  char in = static_cast<char>(byte);
  char32_t out = 0;
  char* inPtr = &in;
  std::size_t inLeft = 1;
  char* outPtr = reinterpret_cast<char*>(&out);
  std::size_t outLeft = sizeof out;
  // Resets the descriptor's shift state so no earlier byte affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // A byte counts as defined only if iconv accepts it and yields exactly one 4-byte character.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 0)
    return std::nullopt;
  return out;
}

// The 256 characters of a page from iconv's table. A byte the table leaves
// undefined stands for the Unicode character of the same value (the C1
// controls in the Windows pages), as Windows' own conversion has it, so that
// every byte survives a round trip.
//
// The descriptor is kept open for the process: closing it lets glibc unload
// the table's gconv module (dlclose) at a later iconv call, which can happen
// on any thread while others run and upsets the leak checker's thread walk.
// A process opens at most one per code page.
std::optional<std::array<char32_t, 256>> LoadTable(const char* iconvName) {
  iconv_t cd = iconv_open("UTF-32LE", iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  static auto* kept = new std::vector<iconv_t>;
  kept->push_back(cd);
  std::array<char32_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    // For example, an undefined byte 0x81 becomes U+0081.
    table[b] = DecodeByte(cd, static_cast<uint8_t>(b)).value_or(static_cast<char32_t>(b));
  }
  return table;
}

}  // namespace

// Builds each page once, on first use, and keeps it for the process.
class CodePageRegistry {
 public:
  // Lookup and build happen under one mutex, so each page is built once even with concurrent
  // callers. A number not in kKnownPages, or whose iconv table cannot be opened, is stored as null
  // too, and later calls return null without retrying.
  static const CodePage* Find(int number) {
    static CodePageRegistry* registry = new CodePageRegistry;
    std::lock_guard<std::mutex> lock(registry->mutex_);
    auto found = registry->pages_.find(number);
    if (found != registry->pages_.end()) return found->second.get();
    const CodePage* page = registry->load(number);
    registry->pages_.emplace(number, std::unique_ptr<const CodePage>(page));
    return page;
  }

 private:
  const CodePage* load(int number) {
    for (const KnownPage& known : kKnownPages) {
      if (known.number != number) continue;
      auto table = LoadTable(known.iconvName);
      if (!table) return nullptr;
      // Substitutes: 0x3F for EBCDIC, '?' for 1250–1258, and 0x1A for the other workstation pages
      // (437, 850, 852).
      const uint8_t substitute = known.ebcdic ? 0x3F : IsWindowsPage(number) ? '?' : 0x1A;
      return new CodePage(number, known.ebcdic, substitute, *table);
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::map<int, std::unique_ptr<const CodePage>> pages_;
};

// Builds the reverse tables: fromUnicode_ for every character, and fromAscii_ with asciiHeld_ for
// characters below 0x80, indexed by code.
CodePage::CodePage(int number, bool ebcdic, uint8_t substitute, const std::array<char32_t, 256>& toUnicode)
    : number_(number), ebcdic_(ebcdic), substitute_(substitute), toUnicode_(toUnicode) {
  // Lowest byte first wins, so a character a page holds twice maps back to
  // its first place.
  for (std::size_t b = 256; b-- > 0;) {
    fromUnicode_[toUnicode[b]] = static_cast<uint8_t>(b);
    if (toUnicode[b] < 0x80) {
      fromAscii_[toUnicode[b]] = static_cast<uint8_t>(b);
      asciiHeld_[toUnicode[b]] = true;
    }
  }
}

const CodePage* CodePage::Find(int number) { return CodePageRegistry::Find(number); }

// Same order as kKnownPages; the size 26 has to equal that table's length.
const std::array<int, 26>& CodePage::Known() {
  static const std::array<int, 26> numbers = [] {
    std::array<int, 26> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = kKnownPages[i].number;
    return all;
  }();
  return numbers;
}

// Reverse-map lookup; byte is left untouched when the character is not in the page.
bool CodePage::fromUnicodeBeyondAscii(char32_t code, uint8_t& byte) const {
  auto found = fromUnicode_.find(code);
  if (found == fromUnicode_.end()) return false;
  byte = found->second;
  return true;
}

// Writes one byte per decoded code point and returns the count. Positions given to substitutions
// are 1-based character counts, not byte offsets: for "aé" followed by an unmappable character,
// add(3) is called although that character's UTF-8 starts at the fourth byte.
std::size_t CodePage::appendFromUtf8(std::string_view utf8, std::string& out, Substitutions* substitutions) const {
  std::size_t characters = 0;
  std::size_t cursor = 0;
  while (cursor < utf8.size()) {
    const char32_t code = utf8::Next(utf8, cursor);
    // byte starts as the substitute because fromUnicode is skipped for an invalid sequence.
    uint8_t byte = substitute_;
    ++characters;
    if ((code == utf8::kInvalid || !fromUnicode(code, byte)) && substitutions) substitutions->add(characters);
    out += static_cast<char>(byte);
  }
  return characters;
}

std::string CodePage::toUtf8(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  // Each byte goes through the page's table; reserve is only a lower bound, since a byte can need
  // up to four UTF-8 bytes.
  for (char byte : text) utf8::Append(out, toUnicode(static_cast<uint8_t>(byte)));
  return out;
}

// The low 8 bits of an entry are the target byte and 0x100 marks a source byte with no
// counterpart; positions are 1-based, so a missing byte at index 4 is reported as 5. Each byte is
// read before its own slot is written, so source and target may be one buffer.
void ByteTranslation::convert(const uint8_t* source, uint8_t* target, std::size_t length,
                              Substitutions* substitutions) const {
  for (std::size_t i = 0; i < length; ++i) {
    const uint16_t entry = entries[source[i]];
    target[i] = static_cast<uint8_t>(entry);
    if (entry > 0xFF && substitutions) [[unlikely]] substitutions->add(i + 1);
  }
}

// Each source byte is decoded through from and encoded through to, a missing one taking to's
// substitute; the table is built on the first request for the pair, keyed by the two page numbers.
const ByteTranslation& Translation(const CodePage& from, const CodePage& to) {
  static std::mutex mutex;
  static auto* built = new std::map<std::pair<int, int>, std::unique_ptr<ByteTranslation>>;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = (*built)[{from.number(), to.number()}];
  if (!slot) {
    slot = std::make_unique<ByteTranslation>();
    for (std::size_t b = 0; b < 256; ++b) {
      uint8_t byte = to.substitute();
      slot->missing[b] = !to.fromUnicode(from.toUnicode(static_cast<uint8_t>(b)), byte);
      slot->table[b] = byte;
      slot->entries[b] = static_cast<uint16_t>(byte | (slot->missing[b] ? 0x100 : 0));
    }
  }
  return *slot;
}

namespace {

struct Workstation {
  std::string root;  // the data root these were read for
  // Null until first read, which tells CurrentWorkstation the settings were never loaded.
  const CodePage* oem = nullptr;
  const CodePage* ansi = nullptr;
};

std::mutex workstationMutex;

Workstation& WorkstationState() {
  static auto* state = new Workstation;
  return *state;
}

// The data root, named as cheaply as possible: conversions run per cell.
std::string RootKey() {
  // The raw variable is compared, not a resolved folder.
  const char* home = std::getenv("NORVANE_HOME");
  return home ? home : "";
}

// "850" gives page 850, while "850x" (not wholly a number), "37" (EBCDIC) or an unknown number
// logs a debug line and takes the fallback; a missing or empty setting takes it silently.
const CodePage& ReadSetting(const char* value, int fallback) {
  const std::optional<std::string> text = RegReadString(HKEY_LOCAL_MACHINE, kCodePageKey, value);
  if (text && !text->empty()) {
    char* end = nullptr;
    const long number = std::strtol(text->c_str(), &end, 10);
    const CodePage* page = *end == '\0' ? CodePage::Find(static_cast<int>(number)) : nullptr;
    if (page && !page->ebcdic()) return *page;
    OutputDebugString("code page setting " + std::string(value) + "=" + *text + " has no table; using " +
                      std::to_string(fallback) + "\n");
  }
  return *CodePage::Find(fallback);
}

const Workstation& CurrentWorkstation() {
  Workstation& state = WorkstationState();
  std::string root = RootKey();
  // Re-reads both settings on first use and whenever the root name changes, so settings read for
  // one data root are not kept for another.
  if (!state.oem || state.root != root) {
    state.oem = &ReadSetting("OEMCP", kDefaultOemCodePage);
    state.ansi = &ReadSetting("ACP", kDefaultAnsiCodePage);
    state.root = std::move(root);
  }
  return state;
}

std::string Recode(std::string_view text, const CodePage& from, const CodePage& to, Substitutions* substitutions) {
  // Output has the input's length: one byte per byte.
  std::string out(text.size(), '\0');
  Translation(from, to).convert(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<uint8_t*>(out.data()),
                                text.size(), substitutions);
  return out;
}

std::string FromUtf8(std::string_view utf8, const CodePage& page, Substitutions* substitutions) {
  std::string out;
  out.reserve(utf8.size());
  page.appendFromUtf8(utf8, out, substitutions);
  return out;
}

std::optional<char> LocaleDecimalSeparator() {
  // The empty name asks for the locale set in the environment.
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  std::string radix = nl_langinfo_l(RADIXCHAR, locale);
  freelocale(locale);
  // Utf8ToAnsi writes one byte per character, so a non-empty radix has a first byte below: ","
  // becomes ','.
  if (radix.empty()) return std::nullopt;
  // Locales give UTF-8 (or plain ASCII); the system wants an ANSI byte.
  return Utf8ToAnsi(radix).front();
}

bool refuseSubstitutions = false;
std::mutex reportMutex;
std::string substitutionReport;

}  // namespace

// The lock covers the cache check; the page lives for the process, so the reference stays valid
// after it.
const CodePage& OemCodePage() {
  std::lock_guard<std::mutex> lock(workstationMutex);
  return *CurrentWorkstation().oem;
}

const CodePage& AnsiCodePage() {
  std::lock_guard<std::mutex> lock(workstationMutex);
  return *CurrentWorkstation().ansi;
}

// Both numbers must name known non-EBCDIC pages; the registry is written first, and the cache is
// replaced only after both writes succeed, tagged with the current root so the next read keeps it.
bool SetWorkstationCodePages(int oem, int ansi) {
  const CodePage* oemPage = CodePage::Find(oem);
  const CodePage* ansiPage = CodePage::Find(ansi);
  if (!oemPage || !ansiPage || oemPage->ebcdic() || ansiPage->ebcdic()) return false;
  if (!RegWriteString(HKEY_LOCAL_MACHINE, kCodePageKey, "OEMCP", std::to_string(oem)) ||
      !RegWriteString(HKEY_LOCAL_MACHINE, kCodePageKey, "ACP", std::to_string(ansi)))
    return false;
  std::lock_guard<std::mutex> lock(workstationMutex);
  Workstation& state = WorkstationState();
  state = Workstation{RootKey(), oemPage, ansiPage};
  return true;
}

std::string AnsiToOem(std::string_view ansi, Substitutions* substitutions) {
  return Recode(ansi, AnsiCodePage(), OemCodePage(), substitutions);
}
std::string OemToAnsi(std::string_view oem, Substitutions* substitutions) {
  return Recode(oem, OemCodePage(), AnsiCodePage(), substitutions);
}

// Either pointer null returns with nothing written.
void CharToOemBuff(const char* source, char* target, std::size_t length) {
  if (!source || !target) return;
  Translation(AnsiCodePage(), OemCodePage())
      .convert(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(target), length, nullptr);
}

void OemToCharBuff(const char* source, char* target, std::size_t length) {
  if (!source || !target) return;
  Translation(OemCodePage(), AnsiCodePage())
      .convert(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(target), length, nullptr);
}

std::string AnsiToUtf8(std::string_view ansi) { return AnsiCodePage().toUtf8(ansi); }
std::string Utf8ToAnsi(std::string_view utf8, Substitutions* substitutions) {
  return FromUtf8(utf8, AnsiCodePage(), substitutions);
}
std::string OemToUtf8(std::string_view oem) { return OemCodePage().toUtf8(oem); }
std::string Utf8ToOem(std::string_view utf8, Substitutions* substitutions) {
  return FromUtf8(utf8, OemCodePage(), substitutions);
}

// Order: first byte of the user's registry setting, then the locale's radix, then '.'.
char UserDecimalSeparator() {
  std::optional<std::string> fromRegistry =
      RegReadString(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal");
  if (fromRegistry && !fromRegistry->empty()) return fromRegistry->front();
  return LocaleDecimalSeparator().value_or('.');
}

void SetRefuseSubstitutions(bool refuse) { refuseSubstitutions = refuse; }
bool RefuseSubstitutions() { return refuseSubstitutions; }

// The whole report is replaced under reportMutex; SubstitutionReport hands back a copy.
void PublishSubstitutionReport(std::string ansiText) {
  std::lock_guard<std::mutex> lock(reportMutex);
  substitutionReport = std::move(ansiText);
}

std::string SubstitutionReport() {
  std::lock_guard<std::mutex> lock(reportMutex);
  return substitutionReport;
}

}  // namespace platform
