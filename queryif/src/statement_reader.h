// Lines 1 to 4 of a query file as a caller needs them to run the query:
// the statement, the system name and the number of result columns.
#pragma once

#include <cstdint>
#include <istream>

namespace nvdxl32 {

inline constexpr int32_t kStatementBufferSize = 4096;
inline constexpr int32_t kSystemBufferSize = 11;
inline constexpr size_t kMaxPath = 255;

// Reads from an open query file: statement (kStatementBufferSize bytes)
// receives one blank and the statement text, NUL-terminated at the file's
// statement length; system (kSystemBufferSize bytes, cleared by the caller)
// receives at most 10 characters of the system name, so it stays
// NUL-terminated; count the third number of line 2, once read. Returns the
// statement length, or 0 for a file that does not fit the format or whose
// statement length does not fit the buffer.
int32_t ReadQueryStatement(std::istream& in, char* statement, char* system, int32_t* count);

// NvdGetQryStmt: the file a name stands for (settings/query_files.h),
// opened and read as above. 0 also when the path (folder and name) is
// longer than kMaxPath characters.
int32_t GetQueryStatement(const char* name, char* statement, char* system, int32_t* count);

}  // namespace nvdxl32
