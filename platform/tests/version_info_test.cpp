#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace platform;

// Test modules are built beside the test program; the product's in ../lib.
std::filesystem::path TestModule(const char* file) {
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

TEST(VersionInfo, DamagedRecordsAreSkipped) {
  const std::string marker = std::string("\x01") + "NVVERSIONINFO\x02";
  struct Case {
    std::string bytes;
    std::optional<std::string> company;
  };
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
