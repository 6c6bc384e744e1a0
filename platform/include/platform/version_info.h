// File version information kept inside our own module files, readable by
// path, as version resources are on Windows. A module declares it once:
//
//   NV_FILE_VERSION_INFO("Velmora Software", "4.1.0.12");
//
// and ReadFileVersionInfo reads it from its own section of the module file,
// as Windows reads a version resource (other files are scanned for it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FileVersionInfo {
  std::string companyName;
  std::string fileVersion;  // "a.b.c.d"
  // fileVersion as the four 16-bit parts packed high to low (MS, LS dwords).
  uint32_t versionMS() const;
  uint32_t versionLS() const;
};

// The first well-formed record in the file (texts of at most 256 printable
// bytes); nullopt when the file is missing or has none.
std::optional<FileVersionInfo> ReadFileVersionInfo(const std::filesystem::path& file);
// The same over bytes already in memory.
std::optional<FileVersionInfo> FindFileVersionInfo(std::string_view bytes);

}  // namespace platform

// The section of a module file that holds its record.
#define NV_VERSION_SECTION "nv_version"

// The record: a marker, the company name and the version, each zero-ended,
// then an end marker, in a section of its own. Kept in the binary even when
// nothing references it; hidden, so that a program linked against one
// module and loading another never binds one module's record to the
// other's.
#define NV_FILE_VERSION_INFO(company, version)                                                         \
  extern "C" __attribute__((used, section(NV_VERSION_SECTION), visibility("hidden"))) const char    \
      nv_file_version_info[] = "\x01NVVERSIONINFO\x02" company "\x1f" version "\x03"
