#include "platform/version_info.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "file_store.h"

namespace platform {

namespace {

// Longer texts are not a record of ours but bytes that happen to follow a
// marker; the scan goes on after them.
constexpr std::size_t kMaxField = 256;
// Module files with debugging information run to a few hundred megabytes.
constexpr std::size_t kMaxModuleFile = 1u << 30;

// The marker is assembled at run time so that this library's own bytes do
// not contain it and are not mistaken for a record.
const std::string& Marker() {
  static const std::string marker = std::string(1, '\x01') + "NVVERSIONINFO" + std::string(1, '\x02');
  return marker;
}

// The field from the cursor up to the terminator, when it comes soon
// enough and holds only printable text.
std::optional<std::string_view> Field(std::string_view bytes, std::size_t& cursor, char terminator) {
  std::size_t end = bytes.find(terminator, cursor);
  if (end == std::string_view::npos || end - cursor > kMaxField) return std::nullopt;
  std::string_view field = bytes.substr(cursor, end - cursor);
  for (char c : field) {
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  cursor = end + 1;
  return field;
}

std::optional<FileVersionInfo> RecordAt(std::string_view bytes, std::size_t cursor) {
  std::optional<std::string_view> company = Field(bytes, cursor, '\x1f');
  if (!company) return std::nullopt;
  std::optional<std::string_view> version = Field(bytes, cursor, '\x03');
  if (!version) return std::nullopt;
  return FileVersionInfo{std::string(*company), std::string(*version)};
}

// The four parts of "a.b.c.d"; missing or unreadable parts count as 0.
std::array<uint16_t, 4> VersionParts(std::string_view version) {
  std::array<uint16_t, 4> parts{};
  for (uint16_t& part : parts) {
    std::size_t dot = version.find('.');
    std::string_view digits = version.substr(0, dot);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), part).ec != std::errc()) part = 0;
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

// Reading the record's own section of a module file (ELF, 64-bit, as this
// platform builds them), as Windows reads a version resource: a few small
// reads at the offsets the headers give, each checked against the file,
// never the whole file (module files with debugging information run to
// megabytes, and every run of a caller checks the router's).
struct ElfSection {
  enum class Kind { Found, Absent, NotElf } kind = Kind::NotElf;
  std::string bytes;
};

constexpr std::size_t kMaxSectionNames = 1u << 20;
constexpr std::size_t kMaxRecordSection = 4096;

bool ReadAt(int fd, uint64_t offset, std::size_t size, void* target) {
  auto* out = static_cast<char*>(target);
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

ElfSection FindVersionSection(int fd) {
  Elf64_Ehdr header{};
  if (!ReadAt(fd, 0, SELFMAG, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return {};
  // A module of ours from here on: what its headers do not lead to is not there.
  ElfSection result;
  result.kind = ElfSection::Kind::Absent;
  if (!ReadAt(fd, 0, sizeof header, &header) || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
      header.e_shstrndx >= header.e_shnum) {
    return result;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.size() * sizeof(Elf64_Shdr), sections.data())) return result;
  const Elf64_Shdr& namesSection = sections[header.e_shstrndx];
  if (namesSection.sh_size == 0 || namesSection.sh_size > kMaxSectionNames) return result;
  std::string names(namesSection.sh_size, '\0');
  if (!ReadAt(fd, namesSection.sh_offset, names.size(), names.data())) return result;
  names.back() = '\0';  // every name ends inside the table
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.size() || std::strcmp(names.data() + section.sh_name, NV_VERSION_SECTION) != 0) {
      continue;
    }
    if (section.sh_type == SHT_NOBITS || section.sh_size == 0 || section.sh_size > kMaxRecordSection) return result;
    std::string bytes(section.sh_size, '\0');
    if (!ReadAt(fd, section.sh_offset, bytes.size(), bytes.data())) return result;
    result.kind = ElfSection::Kind::Found;
    result.bytes = std::move(bytes);
    return result;
  }
  return result;
}

}  // namespace

uint32_t FileVersionInfo::versionMS() const {
  std::array<uint16_t, 4> parts = VersionParts(fileVersion);
  return uint32_t{parts[0]} << 16 | parts[1];
}

uint32_t FileVersionInfo::versionLS() const {
  std::array<uint16_t, 4> parts = VersionParts(fileVersion);
  return uint32_t{parts[2]} << 16 | parts[3];
}

std::optional<FileVersionInfo> FindFileVersionInfo(std::string_view bytes) {
  for (std::size_t at = bytes.find(Marker()); at != std::string_view::npos; at = bytes.find(Marker(), at + 1)) {
    if (std::optional<FileVersionInfo> info = RecordAt(bytes, at + Marker().size())) return info;
  }
  return std::nullopt;
}

std::optional<FileVersionInfo> ReadFileVersionInfo(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const ElfSection section = FindVersionSection(fd);
  ::close(fd);
  if (section.kind == ElfSection::Kind::Found) return FindFileVersionInfo(section.bytes);
  if (section.kind == ElfSection::Kind::Absent) return std::nullopt;
  // Not a module of this platform's format: the record may be anywhere.
  std::optional<std::string> bytes = files::ReadAll(file, kMaxModuleFile);
  if (!bytes) return std::nullopt;
  return FindFileVersionInfo(*bytes);
}

}  // namespace platform
