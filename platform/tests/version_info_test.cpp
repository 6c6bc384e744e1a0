/*
 * Tests reading the version record a shared object carries. ReadFileVersionInfo locates the record
 * through the file's ELF section headers, and FindFileVersionInfo scans raw bytes for a marked
 * record. FileVersionInfo packs its dotted version into two 32-bit words. Damaged headers, damaged
 * records and odd version text must each give an empty result or zeros, never a crash or a read
 * past the data.
 */
#include "platform/version_info.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace platform;

// Test modules are built beside the test program; the product's in ../lib.
std::filesystem::path TestModule(const char* file) {
  // /proc/self/exe links to the running test program, so modules are found beside it wherever the
  // build puts them.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / file;
}
std::filesystem::path BuildLib(const char* file) { return TestModule("..") / "lib" / file; }

TEST(VersionInfo, IsReadFromTheModuleFile) {
  std::optional<FileVersionInfo> info = ReadFileVersionInfo(TestModule("libnvtestmodule.so"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->companyName, "Velmora Software");
  EXPECT_EQ(info->fileVersion, "4.1.0.12");
  EXPECT_EQ(info->versionMS(), 0x00040001u);
  EXPECT_EQ(info->versionLS(), 0x0000000Cu);
  // The platform library scans for records but holds none itself.
  EXPECT_EQ(ReadFileVersionInfo(BuildLib("libnvplatform.so")), std::nullopt);
  EXPECT_EQ(ReadFileVersionInfo(TestModule("libnvtestrefuse.so")), std::nullopt);
  EXPECT_EQ(ReadFileVersionInfo("/nonexistent/file.so"), std::nullopt);
}

// The record is read from its section through the module's headers; a
// module whose headers lie is answered with "no record", never a crash or
// a read past the file.
TEST(VersionInfo, DamagedModuleHeadersGiveNoRecord) {
  std::ifstream in(TestModule("libnvtestmodule.so"), std::ios::binary);
  // Reads the whole module; each case below damages a copy and leaves this one intact.
  const std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(module.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header{};
  std::memcpy(&header, module.data(), sizeof header);
  // Returns a copy of the module whose leading ELF header is replaced by a damaged copy; all later
  // bytes stay as they are.
  const auto withHeader = [&](const std::function<void(Elf64_Ehdr&)>& damage) {
    Elf64_Ehdr damaged = header;
    damage(damaged);
    std::string bytes = module;
    std::memcpy(bytes.data(), &damaged, sizeof damaged);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The section-table cut keeps only 10 bytes past the table's offset, less than one 64-byte
  // Elf64_Shdr. The past-the-end offset lies near 2^64, so adding the table size wraps around. An
  // entry size of 12 does not match Elf64_Shdr.
  const Case cases[] = {
      {"cut after the header", module.substr(0, sizeof(Elf64_Ehdr))},
      {"cut in the section table", module.substr(0, header.e_shoff + 10)},
      {"section table past the end", withHeader([](Elf64_Ehdr& h) { h.e_shoff = ~uint64_t{0} - 16; })},
      {"too many sections", withHeader([](Elf64_Ehdr& h) { h.e_shnum = 0xFFFF; })},
      {"names section out of range", withHeader([](Elf64_Ehdr& h) { h.e_shstrndx = h.e_shnum; })},
      {"wrong entry size", withHeader([](Elf64_Ehdr& h) { h.e_shentsize = 12; })},
  };
  // mkdtemp replaces the XXXXXX in this array with the name it creates.
  char folder[] = "/tmp/nvversionXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::filesystem::path file = std::filesystem::path(folder) / "damaged.so";
  for (const Case& c : cases) {
    // trunc makes each case overwrite the previous one completely.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(ReadFileVersionInfo(file), std::nullopt) << c.name;
  }
  std::filesystem::remove_all(folder);
}

TEST(VersionInfo, DamagedRecordsAreSkipped) {
  // The literals are split so that a hex escape such as \x1f cannot swallow a following digit like
  // the 1 in 1.0.
  const std::string marker = std::string("\x01") + "NVVERSIONINFO\x02";
  struct Case {
    std::string bytes;
    std::optional<std::string> company;
  };
  // A record is the marker, the company text, a 0x1F byte, the version text and a closing 0x03. A
  // record with no end, with a control byte in a text or with a 300-byte company is skipped, and
  // the scan goes on to the next marker.
  const Case cases[] = {
      {"", std::nullopt},
      {marker, std::nullopt},
      {marker + "Acme", std::nullopt},
      {marker + "Acme\x1f" + "1.0", std::nullopt},               // no end
      {marker + "Ac\nme\x1f" + "1.0\x03", std::nullopt},          // control byte in a text
      {marker + std::string(300, 'A') + "\x1f" + "1\x03", std::nullopt},
      {marker + "Bad\x1f" + "1.0" + marker + "Good\x1f" + "2.0\x03", "Good"},
      {"junk" + marker + "Acme\x1f" + "1.2.3.4\x03" + "junk", "Acme"},
  };
  for (const Case& c : cases) {
    std::optional<FileVersionInfo> info = FindFileVersionInfo(c.bytes);
    EXPECT_EQ(info ? std::optional<std::string>(info->companyName) : std::nullopt, c.company);
  }
}

TEST(VersionInfo, VersionPartsPackIntoTwoWords) {
  struct Case {
    const char* version;
    uint32_t ms;
    uint32_t ls;
  };
  // The first two parts form the high and low halves of the first word and the last two those of
  // the second, so 65535.2.3.4 gives 0xFFFF0002 and 0x00030004. A missing or non-numeric part
  // counts as 0.
  const Case cases[] = {
      {"4.1.0.12", 0x00040001, 0x0000000C},
      {"65535.2.3.4", 0xFFFF0002, 0x00030004},
      {"1.2", 0x00010002, 0},
      {"x.2.y.4", 0x00000002, 0x00000004},
      {"70000.1.1.1", 0x00000001, 0x00010001},  // a part beyond 16 bits reads as 0
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    FileVersionInfo info{"", c.version};
    EXPECT_EQ(info.versionMS(), c.ms) << c.version;
    EXPECT_EQ(info.versionLS(), c.ls) << c.version;
  }
}

}  // namespace
