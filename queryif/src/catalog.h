// The catalog calls: the system list and the one catalog conversation that
// lists libraries, files, members and fields through EXTRACT requests.
#pragma once

#include <cstdint>

namespace nvdxl32 {

int32_t SysList(void* window, uint32_t* count, char* names);
int32_t QueryTables(void* window, const char* system, const char* text);
int32_t QueryColumns(void* window, const char* system, const char* text);
int32_t FetchTables(void* window, int32_t longEntry, char* out);
int32_t FetchColumns(void* window, char* out);

// Bytes NvdFetchTables copies out, and the two pieces of a field record.
inline constexpr int kTableEntryBytes = 60;
inline constexpr int kLongTableEntryBytes = 75;
inline constexpr int kColumnHeadBytes = 15;
inline constexpr int kColumnTailBytes = 56;

}  // namespace nvdxl32
