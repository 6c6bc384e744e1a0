// The select API: runs one SELECT for a caller and hands the result out
// field by field, through the caller's NvdSelectHandle.
#pragma once

#include <cstdint>

#include "nvdxl32.h"

namespace nvdxl32 {

int32_t SelectApi(NvdSelectHandle* handle, const char* system, const char* statement);
int32_t FetchApi(NvdSelectHandle* handle);
int32_t FieldApi(NvdSelectHandle* handle, char* out);
int32_t GetColumn(NvdSelectHandle* handle, int16_t number, void* out);
int32_t ExtractFieldInfo(NvdSelectHandle* handle, void* out, int32_t number);
int32_t CloseApi(NvdSelectHandle* handle);

// The system specification NvdSelectApi builds: "SYSTEM(", up to 10
// characters of the name (none when it starts with a blank), ")".
void BuildSystemSpecification(char (&target)[20], const char* system);

// A select field entry from a 40-byte field description.
NvdSelectField SelectFieldFromDescription(const uint8_t* description);

}  // namespace nvdxl32
