// The exports of the data transform module "Q32DTW.DLL" (libq32dtw.so), for
// callers that load it by name and bind its functions with GetProcAddress.
// Every function takes a window handle (only printed in the trace), the
// target and the source, and returns 0, 0xFFFD (null pointer), 0xFFFE (does
// not fit), 0xFFFF (no working storage) or the 1-based position of the first
// invalid source byte.
#pragma once

#include <cstdint>

namespace transform {

constexpr const char kModuleName[] = "Q32DTW.DLL";

// EHNDT_Bin2ToASCII6, EHNDT_Bin4ToASCII11, EHNDT_ASCII6ToBin2, EHNDT_ASCII11ToBin4.
using FixedConvertProc = uint32_t (*)(void* hWnd, void* lpTarget, const void* lpSource);
// EHNDT_HexToASCII, EHNDT_ASCIIToHex, the four Dos conversions and the three
// validating copies.
using LengthConvertProc = uint32_t (*)(void* hWnd, void* lpTarget, const void* lpSource, int32_t length);
// EHNDT_PackedToASCII, EHNDT_ASCIIToPacked, EHNDT_ZonedToASCII, EHNDT_ASCIIToZoned.
using DecimalConvertProc = uint32_t (*)(void* hWnd, void* lpTarget, const void* lpSource, int32_t length,
                                        int32_t decimals);

// Where the trace file name is kept (HKEY_CURRENT_USER, string value).
constexpr const char kTraceKey[] = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion\\Q32DTW";
constexpr const char kTraceValue[] = "Trace";

}  // namespace transform
