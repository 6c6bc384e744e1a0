// Loading modules by their Windows names.
//
// System code loads "Q32DTW.DLL" or "C:\Velmora\Ostra\Comm\RLSOCK.DLL" the way
// it would on Windows; the loader maps the name to a shared object and keeps
// Windows semantics: reference counts, and a DllMain that is called with
// attach after loading and detach before unloading. An attach that returns
// false makes the load fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using ModuleHandle = struct LoadedModule*;

constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;

// The entry a module may export under the name "DllMain".
using DllMainProc = int (*)(void* module, uint32_t reason, void* reserved);

// Shared-object file name of a Windows module name: the last path component
// (after '\' or '/'), ".DLL" dropped case-insensitively, lower-cased,
// "lib" prefixed, ".so" appended. "Q32DTW.DLL" -> "libq32dtw.so".
std::string ModuleFileName(std::string_view windowsName);

// Where the module would be loaded from: beside the executable, in ../lib
// relative to the executable, along NORVANE_LIB_PATH (':'-separated), in the
// data root's system folder (windows/system, where the installer puts shared
// modules), and finally the system's library path (returned as the bare file
// name).
// An existing Linux path given as the name is used as it is.
std::optional<std::filesystem::path> FindModule(std::string_view windowsName);

// Loads (or adds a reference to) a module. Returns null on failure: not
// found, not loadable, or its DllMain attach returned false; GetLastError
// (platform/error.h) then tells which.
ModuleHandle LoadLibrary(std::string_view windowsName);

// Entry point by exported name; null (and ERROR_PROC_NOT_FOUND) when the
// module lacks it.
void* GetProcAddress(ModuleHandle module, const char* name);

// Drops one reference; the last one calls DllMain detach and unloads.
bool FreeLibrary(ModuleHandle module);

// Handle of a module already loaded by this loader, without a new reference.
ModuleHandle GetModuleHandle(std::string_view windowsName);

// Full path of the loaded module's file.
std::filesystem::path GetModuleFileName(ModuleHandle module);

// The folder of the running program (empty when it cannot be told).
std::filesystem::path ExecutableFolder();

// Why the last LoadLibrary on this thread failed, for diagnostics.
std::string LastLoadError();

template <typename Proc>
Proc GetProc(ModuleHandle module, const char* name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

}  // namespace platform

// Marks a function for export from a module (all else stays hidden).
#define NV_EXPORT extern "C" __attribute__((visibility("default")))
