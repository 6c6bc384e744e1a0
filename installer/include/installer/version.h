// Version functions in the manner of the Windows version library, over the
// version records our modules carry (platform/version_info.h): the size and
// contents of a file's version block, values looked up in it, and
// installing a file with a version check through a temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "installer/setup_list.h"

namespace installer {

// The fixed part of a version block ("\\" in VerQueryValue).
struct FixedFileInfo {
  uint32_t signature = 0xFEEF04BD;
  uint32_t strucVersion = 0x00010000;
  uint32_t fileVersionMS = 0, fileVersionLS = 0;
  uint32_t productVersionMS = 0, productVersionLS = 0;
  uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0x40004, fileType = 0, fileSubtype = 0;
  uint32_t fileDateMS = 0, fileDateLS = 0;
};

// 0 when the file has no version record.
uint32_t GetFileVersionInfoSize(const std::filesystem::path& file);
bool GetFileVersionInfo(const std::filesystem::path& file, uint32_t size, void* block);
// Sub-blocks: "\\" (FixedFileInfo), "\\StringFileInfo\\040904E4\\CompanyName"
// and "...\\FileVersion" (zero-ended texts), "\\VarFileInfo\\Translation"
// (language 0x0409, code page 1252).
bool VerQueryValue(const void* block, const std::string& subBlock, const void** value, uint32_t* length);

// The file's version as four numbers, when it has a record.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& file);

// VerInstallFile flags and result bits (the documented values).
constexpr uint32_t VIFF_FORCEINSTALL = 0x1;
constexpr uint32_t VIFF_DONTDELETEOLD = 0x2;
constexpr uint32_t VIF_TEMPFILE = 0x1;
constexpr uint32_t VIF_MISMATCH = 0x2;
constexpr uint32_t VIF_SRCOLD = 0x4;
constexpr uint32_t VIF_DIFFLANG = 0x8;
constexpr uint32_t VIF_DIFFCODEPG = 0x10;
constexpr uint32_t VIF_DIFFTYPE = 0x20;
constexpr uint32_t VIF_WRITEPROT = 0x40;
constexpr uint32_t VIF_FILEINUSE = 0x80;
constexpr uint32_t VIF_OUTOFSPACE = 0x100;
constexpr uint32_t VIF_ACCESSVIOLATION = 0x200;
constexpr uint32_t VIF_SHARINGVIOLATION = 0x400;
constexpr uint32_t VIF_CANNOTCREATE = 0x800;
constexpr uint32_t VIF_CANNOTDELETE = 0x1000;
constexpr uint32_t VIF_CANNOTRENAME = 0x2000;
constexpr uint32_t VIF_CANNOTDELETECUR = 0x4000;
constexpr uint32_t VIF_OUTOFMEMORY = 0x8000;
constexpr uint32_t VIF_CANNOTREADSRC = 0x10000;
constexpr uint32_t VIF_CANNOTREADDST = 0x20000;
constexpr uint32_t VIF_BUFFTOOSMALL = 0x40000;

// Copies srcDir/srcName to a temporary file in destDir, then, unless the
// file on disk is newer (VIF_SRCOLD) or of another kind (VIF_DIFFTYPE: one
// has a version record and the other has none), replaces destDir/destName
// with it. Without VIFF_FORCEINSTALL a refused install leaves the
// temporary file and returns its name in `tmpFile` (VIF_TEMPFILE); a call
// with VIFF_FORCEINSTALL and that name installs it. Errors set the bits
// above; 0 means installed.
uint32_t VerInstallFile(uint32_t flags, const std::string& srcName, const std::string& destName,
                        const std::filesystem::path& srcDir, const std::filesystem::path& destDir,
                        std::string* tmpFile);

}  // namespace installer
