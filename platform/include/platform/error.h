// The calling thread's last error code (GetLastError / SetLastError), with
// Windows' values, for texts such as "Error Code = 0x%X". The module loader
// sets it when a load or a lookup fails; other calls leave it alone.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;    // no such module, or not loadable
constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;   // the module lacks the entry point
constexpr uint32_t ERROR_DLL_INIT_FAILED = 1114; // its DllMain refused the attach

uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace platform
