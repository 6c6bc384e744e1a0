// The library's process-wide frame: its own module handle (for its
// resources), the transfer engine and the router's APPC interface, both
// loaded by name when first needed and freed by ResetApi.
#pragma once

#include <cstdint>
#include <string>

#include "api/ehntf.h"
#include "platform/module.h"

namespace nvdxl32 {

// Status code telling every caller that the engine or the router interface
// cannot be had.
inline constexpr int32_t kNotAvailable = 76;
inline constexpr const char* kEngineModule = "Q32TFW.DLL";
inline constexpr const char* kAppcModule = "Q32APPC.DLL";
inline constexpr const char* kOwnModule = "NVDXL32.dll";
// Captions of the library's message boxes.
inline constexpr const char* kLoaderCaption = "NVDXL.DLL";
inline constexpr const char* kHostCaption = "Norvane";

// Numbers of the library's string resources.
inline constexpr uint32_t kEngineNotLoadedString = 1;
inline constexpr uint32_t kAppcNotFoundString = 2;

using QuerySystemsProc = uint32_t (*)(void* window, uint32_t* count, char* names);

// Process attach and detach of the module.
void ProcessAttach(platform::ModuleHandle self);
void ProcessDetach();

// The library's own module, for its resources.
platform::ModuleHandle SelfModule();

// The library's own string resource; empty when it has none of that number.
std::string ResourceString(uint32_t id);

// The bound EHNTF_STF, loading the engine first when needed; null after the
// user was told why it cannot be had.
EHNTF_STF_PROC Engine();
// Loads the APPC interface when needed; false (after telling the user) when
// it cannot be loaded. The bound EHNAPPC_QuerySystems may still be null.
bool LoadAppcInterface();
QuerySystemsProc QuerySystems();

// Cleans the engine up and frees it and the APPC interface.
void ResetApi();

// Shows a text with an OK button and no icon.
void ShowMessage(const std::string& text, const char* caption);

}  // namespace nvdxl32
