/*
 * Builds a small version block in the shape that GetFileVersionInfo and VerQueryValue use, filled
 * from platform::ReadFileVersionInfo. Callers take GetFileVersionInfoSize, then GetFileVersionInfo
 * into a buffer of that size, then VerQueryValue for each part, as ReadFileVersion does to get
 * four 16-bit parts. VerInstallFile copies the source to a temporary file in the destination
 * folder, compares versions, and renames it over the destination, reporting in VIF_ bits. tmpFile
 * carries the temporary name from a refused call to a forced retry.
 */
#include "installer/version.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "platform/os.h"
#include "platform/version_info.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// The block: FixedFileInfo, then the company name and the version text,
// each zero-ended, then the translation (two 16-bit numbers).
constexpr uint16_t kLanguage = 0x0409;
constexpr uint16_t kCodePage = 1252;
// Its eight hex digits are kLanguage then kCodePage (1252 is 0x04E4), so changing either constant
// means changing this path.
constexpr const char* kStringTable = "\\StringFileInfo\\040904E4\\";

struct BlockLayout {
  size_t company, version, translation, size;
};

BlockLayout Layout(const platform::FileVersionInfo& info) {
  BlockLayout layout{};
  layout.company = sizeof(FixedFileInfo);
  layout.version = layout.company + info.companyName.size() + 1;
  layout.translation = layout.version + info.fileVersion.size() + 1;
  layout.size = layout.translation + 4;
  return layout;
}

// Errors with no VIF_ bit of their own give otherwise.
uint32_t ErrnoBits(int error, uint32_t otherwise) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return VIF_OUTOFSPACE;
    case EROFS: return VIF_WRITEPROT;
    case EACCES:
    case EPERM: return VIF_ACCESSVIOLATION;
    case ETXTBSY:
    case EBUSY: return VIF_FILEINUSE;
    case ENOMEM: return VIF_OUTOFMEMORY;
    default: return otherwise;
  }
}

// Copies `from` to `to` (created new, with the source's permissions).
uint32_t CopyToTemporary(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return VIF_CANNOTREADSRC;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  // An open failure keeps VIF_CANNOTCREATE beside a more specific bit, e.g. VIF_OUTOFSPACE |
  // VIF_CANNOTCREATE.
  if (!out) return ErrnoBits(errno, VIF_CANNOTCREATE) | VIF_CANNOTCREATE;
  out << in.rdbuf();
  out.flush();
  if (in.bad()) return VIF_CANNOTREADSRC;
  // A failed write removes the partial copy so no truncated file stays in the destination folder.
  if (!out) {
    const uint32_t bits = ErrnoBits(errno, VIF_CANNOTCREATE);
    out.close();
    std::error_code ignored;
    fs::remove(to, ignored);
    return bits;
  }
  std::error_code error;
  // Keeps e.g. an executable bit; a failure here is ignored and the copy still counts.
  fs::permissions(to, fs::status(from, error).permissions(), error);
  return 0;
}

}  // namespace

uint32_t GetFileVersionInfoSize(const fs::path& file) {
  const auto info = platform::ReadFileVersionInfo(file);
  // ReadFileVersion takes 0 as "no version information".
  return info ? static_cast<uint32_t>(Layout(*info).size) : 0;
}

bool GetFileVersionInfo(const fs::path& file, uint32_t size, void* block) {
  const auto info = platform::ReadFileVersionInfo(file);
  if (!info || block == nullptr) return false;
  const BlockLayout layout = Layout(*info);
  // Both strings are copied with their terminating zero, which VerQueryValue relies on.
  if (size < layout.size) return false;
  FixedFileInfo fixed;
  fixed.fileVersionMS = fixed.productVersionMS = info->versionMS();
  fixed.fileVersionLS = fixed.productVersionLS = info->versionLS();
  auto* bytes = static_cast<char*>(block);
  std::memcpy(bytes, &fixed, sizeof fixed);
  std::memcpy(bytes + layout.company, info->companyName.c_str(), info->companyName.size() + 1);
  std::memcpy(bytes + layout.version, info->fileVersion.c_str(), info->fileVersion.size() + 1);
  const uint16_t translation[2] = {kLanguage, kCodePage};
  std::memcpy(bytes + layout.translation, translation, sizeof translation);
  return true;
}

bool VerQueryValue(const void* block, const std::string& subBlock, const void** value, uint32_t* length) {
  if (block == nullptr || value == nullptr || length == nullptr) return false;
  const auto* bytes = static_cast<const char*>(block);
  const size_t company = sizeof(FixedFileInfo);
  // Offsets are found again with strlen, so only a block filled by GetFileVersionInfo can be
  // queried.
  const size_t version = company + std::strlen(bytes + company) + 1;
  const size_t translation = version + std::strlen(bytes + version) + 1;
  // The root or an empty sub-block gives the FixedFileInfo; string lengths include their zero, and
  // an unknown name returns false.
  if (subBlock == "\\" || subBlock.empty()) {
    *value = bytes;
    *length = sizeof(FixedFileInfo);
  } else if (subBlock == std::string(kStringTable) + "CompanyName") {
    *value = bytes + company;
    *length = static_cast<uint32_t>(version - company);
  } else if (subBlock == std::string(kStringTable) + "FileVersion") {
    *value = bytes + version;
    *length = static_cast<uint32_t>(translation - version);
  } else if (subBlock == "\\VarFileInfo\\Translation") {
    *value = bytes + translation;
    *length = 4;
  } else {
    return false;
  }
  return true;
}

std::optional<FileVersion> ReadFileVersion(const fs::path& file) {
  const uint32_t size = GetFileVersionInfoSize(file);
  if (size == 0) return std::nullopt;
  std::string block(size, '\0');
  const void* value = nullptr;
  uint32_t length = 0;
  if (!GetFileVersionInfo(file, size, block.data()) || !VerQueryValue(block.data(), "\\", &value, &length))
    return std::nullopt;
  FixedFileInfo fixed;
  // Copied out because the char buffer need not be aligned for FixedFileInfo; e.g. MS 0x00030000
  // and LS 0x0000001E give 3.0.0.30.
  std::memcpy(&fixed, value, sizeof fixed);
  FileVersion version;
  version.parts[0] = static_cast<uint16_t>(fixed.fileVersionMS >> 16);
  version.parts[1] = static_cast<uint16_t>(fixed.fileVersionMS & 0xFFFF);
  version.parts[2] = static_cast<uint16_t>(fixed.fileVersionLS >> 16);
  version.parts[3] = static_cast<uint16_t>(fixed.fileVersionLS & 0xFFFF);
  return version;
}

uint32_t VerInstallFile(uint32_t flags, const std::string& srcName, const std::string& destName,
                        const fs::path& srcDir, const fs::path& destDir, std::string* tmpFile) {
  std::error_code error;
  const fs::path destination = destDir / destName;
  fs::path temporary;
  // With VIFF_FORCEINSTALL and a name left in tmpFile, the temporary file from a refused call is
  // reused with no new copy. tmpFile must not be null.
  if ((flags & VIFF_FORCEINSTALL) && !tmpFile->empty()) {
    temporary = destDir / *tmpFile;
  } else {
    const fs::path source = srcDir / srcName;
    if (!fs::is_regular_file(source, error)) return VIF_CANNOTREADSRC;
    // Placing the file in the destination folder keeps the final rename on one file system, and
    // the process id keeps two installers apart.
    temporary = destDir / ("~vif" + std::to_string(platform::ProcessId()) + "-" + destName + ".tmp");
    if (const uint32_t bits = CopyToTemporary(source, temporary)) return bits;
    *tmpFile = temporary.filename().string();
  }
  // Without force, an existing destination is kept if it cannot be read, if only one file has
  // version information, or if it is newer. Equal versions, or two unversioned files, go on. Each
  // refusal carries VIF_TEMPFILE since the copy stays for a forced retry.
  if (!(flags & VIFF_FORCEINSTALL) && fs::exists(destination, error)) {
    if (access(destination.c_str(), R_OK) != 0) return VIF_TEMPFILE | VIF_CANNOTREADDST;
    const auto onDisk = ReadFileVersion(destination);
    const auto incoming = ReadFileVersion(temporary);
    if (onDisk.has_value() != incoming.has_value()) return VIF_TEMPFILE | VIF_MISMATCH | VIF_DIFFTYPE;
    if (onDisk && incoming && *onDisk > *incoming) return VIF_TEMPFILE | VIF_SRCOLD;
  }
  // A write-protected destination is refused even when forced.
  if (fs::exists(destination, error) && access(destination.c_str(), W_OK) != 0) return VIF_TEMPFILE | VIF_WRITEPROT;
  fs::rename(temporary, destination, error);
  if (error) {
    const uint32_t bits = ErrnoBits(error.value(), VIF_CANNOTRENAME);
    // VIF_CANNOTRENAME is always set, beside the mapped bit when errno has one.
    return VIF_TEMPFILE | (bits == VIF_CANNOTRENAME ? bits : bits | VIF_CANNOTRENAME);
  }
  // Cleared only on success; every refusal after the copy leaves tmpFile naming the file.
  tmpFile->clear();
  return 0;
}

}  // namespace installer
