// The module "Q32DTW.DLL": the 17 EHNDT_ exports over the conversions, with
// the process-wide state they share: the decimal separator and the API trace,
// both set up when the loader attaches the module.
#include "platform/codepage.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "transform/api_trace.h"
#include "transform/conversions.h"
#include "transform/q32dtw.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

using transform::ApiTrace;

// Set once by Attach from the user's decimal separator, or '.' when that call gives zero. Only the
// four decimal-text exports read it, so a comma locale writes "0012,34" where '.' would give
// "0012.34".
char g_decimalSeparator = '.';
// The trace is opened only by Attach, and only when the registry names a path. It is closed on
// detach, and Traced checks IsOn before it writes anything.
ApiTrace g_trace;

// The capacity of the stack buffer the registry value is read into. It is passed to the query as
// the size the value may fill.
constexpr uint32_t kMaxTracePathBytes = 260;

// Yields nullopt when the key does not open, the query fails, the value is not REG_SZ, or the text
// is empty, so Attach opens a trace only for a non-empty string value.
std::optional<std::string> TracePathFromRegistry() {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, transform::kTraceKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS) {
    return std::nullopt;
  }
  uint8_t data[kMaxTracePathBytes] = {};
  uint32_t size = sizeof data;
  uint32_t type = platform::REG_NONE;
  const long rc = platform::RegQueryValueEx(key, transform::kTraceValue, &type, data, &size);
  // The key is closed before the result is checked, so the handle is released on the failing paths
  // as well as the good one.
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS || type != platform::REG_SZ) return std::nullopt;
  // The length is bounded by the size left by the query, so a value stored without a terminator
  // still ends inside the buffer. If the query reports 5 bytes for "abcd" plus its zero, strnlen
  // gives 4.
  std::string path(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  if (path.empty()) return std::nullopt;
  return path;
}

// Runs once, on process attach. The separator is set before the trace, and the result of Open is
// ignored: a trace file that cannot be created just leaves IsOn false.
void Attach() {
  const char separator = platform::UserDecimalSeparator();
  g_decimalSeparator = separator != '\0' ? separator : '.';
  if (auto path = TracePathFromRegistry()) g_trace.Open(*path, transform::CurrentTraceTime());
}

// What the trace may show of a buffer: nothing when it cannot be read.
std::span<const uint8_t> Readable(const void* pointer, std::size_t size) {
  // A null or unreadable buffer gives an empty span, which the trace dump renders as no bytes at
  // all.
  if (pointer == nullptr || platform::IsBadReadPtr(pointer, size)) return {};
  return {static_cast<const uint8_t*>(pointer), size};
}

// Clamps negative counts to zero before they become sizes, so -1 gives 0 rather than a huge
// size_t.
std::size_t NonNegative(int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// Always writes the exit block after every call. NotOnBadByte skips it when the result is a
// bad-byte position; ASCII11ToBin4 is the only export that uses it, and it leaves its target
// unwritten in that case.
enum class ExitBlock { Always, NotOnBadByte };

// Runs one conversion between an entry and an exit block when the trace is on.
template <typename Convert>
uint32_t Traced(const char* function, void* hWnd, void* target, const void* source,
                std::span<const uint8_t> sourceDump, std::size_t targetSize, ExitBlock exit, Convert convert) {
  // The caller has already built sourceDump (and probed the pointer) by this point, even when the
  // trace is off.
  if (!g_trace.IsOn()) return convert();
  // The entry block is written before the conversion, so it shows the source as it was, even when
  // the target and source are the same buffer.
  g_trace.Write(transform::TraceEntryBlock(function, hWnd, source, sourceDump));
  const uint32_t result = convert();
  // The target is dumped after the conversion, targetSize bytes of it, as far as Readable allows.
  if (exit == ExitBlock::Always || !transform::IsBadBytePosition(result)) {
    g_trace.Write(transform::TraceExitBlock(target, Readable(target, targetSize), result));
  }
  return result;
}

// Casts the untyped export parameters to the byte or text pointers that each conversion expects.
uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }
char* Text(void* p) { return static_cast<char*>(p); }
const char* Text(const void* p) { return static_cast<const char*>(p); }

}  // namespace

// Only process attach and detach act; every other reason passes through and still returns 1.
NV_EXPORT int DllMain(void* module, uint32_t reason, void* reserved) {
  if (reason == platform::DLL_PROCESS_ATTACH) Attach();
  if (reason == platform::DLL_PROCESS_DETACH) g_trace.Close();
  return 1;  // loading succeeds whatever becomes of the trace
}

NV_EXPORT uint32_t EHNDT_Bin2ToASCII6(void* hWnd, void* lpTarget, const void* lpSource) {
  // Dumps 2 source bytes on entry and 6 target characters on exit.
  return Traced("EHNDT_Bin2ToASCII6", hWnd, lpTarget, lpSource, Readable(lpSource, 2), 6, ExitBlock::Always,
                [&] { return transform::Bin2ToASCII6(Bytes(lpTarget), Bytes(lpSource)); });
}

NV_EXPORT uint32_t EHNDT_Bin4ToASCII11(void* hWnd, void* lpTarget, const void* lpSource) {
  return Traced("EHNDT_Bin4ToASCII11", hWnd, lpTarget, lpSource, Readable(lpSource, 4), 11, ExitBlock::Always,
                [&] { return transform::Bin4ToASCII11(Bytes(lpTarget), Bytes(lpSource)); });
}

NV_EXPORT uint32_t EHNDT_ASCII6ToBin2(void* hWnd, void* lpTarget, const void* lpSource) {
  return Traced("EHNDT_ASCII6ToBin2", hWnd, lpTarget, lpSource, Readable(lpSource, 6), 2, ExitBlock::Always,
                [&] { return transform::ASCII6ToBin2(Bytes(lpTarget), Bytes(lpSource)); });
}

NV_EXPORT uint32_t EHNDT_ASCII11ToBin4(void* hWnd, void* lpTarget, const void* lpSource) {
  // An invalid character leaves the 4-byte target untouched and returns its position, so no exit
  // block is written for that result.
  return Traced("EHNDT_ASCII11ToBin4", hWnd, lpTarget, lpSource, Readable(lpSource, 11), 4,
                ExitBlock::NotOnBadByte,
                [&] { return transform::ASCII11ToBin4(Bytes(lpTarget), Bytes(lpSource)); });
}

NV_EXPORT uint32_t EHNDT_HexToASCII(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  // Goes straight to the conversion with no trace blocks, as do the length-taking exports below,
  // except ASCIIToHex.
  return transform::HexToASCII(Bytes(lpTarget), Bytes(lpSource), length);
}

// The source dump covers the 2 x length characters of the text, but stops
// after a terminating zero that comes earlier: the conversion reads no
// further, and neither may the trace.
NV_EXPORT uint32_t EHNDT_ASCIIToHex(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  // Two text characters per target byte: a length of 3 reads 6 characters, and a negative length
  // reads none.
  const std::size_t textSize = 2 * NonNegative(length);
  std::span<const uint8_t> sourceDump;
  if (lpSource != nullptr && !platform::IsBadStringPtr(Text(lpSource), textSize)) {
    const std::size_t shown = strnlen(Text(lpSource), textSize);
    // With textSize 4 and the text "1F" plus its zero, shown is 2 and the dump holds 3 bytes,
    // terminator included. With no zero among the 4 characters, all 4 are dumped.
    sourceDump = {Bytes(lpSource), shown < textSize ? shown + 1 : textSize};
  }
  // The target gets one byte per pair of characters, so the exit dump covers length bytes.
  return Traced("EHNDT_ASCIIToHex", hWnd, lpTarget, lpSource, sourceDump, NonNegative(length), ExitBlock::Always,
                [&] { return transform::ASCIIToHex(Bytes(lpTarget), Bytes(lpSource), length); });
}

NV_EXPORT uint32_t EHNDT_PackedToDos(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::PackedToDos(Bytes(lpTarget), Bytes(lpSource), length);
}

NV_EXPORT uint32_t EHNDT_DosToPacked(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::DosToPacked(Bytes(lpTarget), Bytes(lpSource), length);
}

NV_EXPORT uint32_t EHNDT_ZonedToDos(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::ZonedToDos(Bytes(lpTarget), Bytes(lpSource), length);
}

NV_EXPORT uint32_t EHNDT_DosToZoned(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::DosToZoned(Bytes(lpTarget), Bytes(lpSource), length);
}

NV_EXPORT uint32_t EHNDT_PackedToASCII(void* hWnd, void* lpTarget, const void* lpSource, int32_t length,
                                       int32_t decimals) {
  // The separator comes from the process state set at attach, not from the caller.
  return transform::PackedToASCII(Text(lpTarget), Bytes(lpSource), length, decimals, g_decimalSeparator);
}

NV_EXPORT uint32_t EHNDT_ASCIIToPacked(void* hWnd, void* lpTarget, const void* lpSource, int32_t length,
                                       int32_t decimals) {
  return transform::ASCIIToPacked(Bytes(lpTarget), Text(lpSource), length, decimals, g_decimalSeparator);
}

NV_EXPORT uint32_t EHNDT_ZonedToASCII(void* hWnd, void* lpTarget, const void* lpSource, int32_t length,
                                      int32_t decimals) {
  return transform::ZonedToASCII(Text(lpTarget), Bytes(lpSource), length, decimals, g_decimalSeparator);
}

NV_EXPORT uint32_t EHNDT_ASCIIToZoned(void* hWnd, void* lpTarget, const void* lpSource, int32_t length,
                                      int32_t decimals) {
  return transform::ASCIIToZoned(Bytes(lpTarget), Text(lpSource), length, decimals, g_decimalSeparator);
}

NV_EXPORT uint32_t EHNDT_PackedToPacked(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::PackedToPacked(Bytes(lpTarget), Bytes(lpSource), length);
}

NV_EXPORT uint32_t EHNDT_ZonedToZoned(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::ZonedToZoned(Bytes(lpTarget), Bytes(lpSource), length);
}

NV_EXPORT uint32_t EHNDT_EBCDICToEBCDIC(void* hWnd, void* lpTarget, const void* lpSource, int32_t length) {
  return transform::EBCDICToEBCDIC(Bytes(lpTarget), Bytes(lpSource), length);
}
