#include "platform/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "profile_document.h"
#include "testsupport/temp_home.h"

namespace {

using namespace platform;

constexpr const char* kIni = "NVD.INI";

constexpr const char* kSample =
    "; written by the installer\r\n"
    "stray=before any section\r\n"
    "[Norvane]\r\n"
    "QdxPath = C:\\Queries\\  \r\n"
    "  QdxName=\"Sales 1997\"\r\n"
    "Quoted='single'\r\n"
    "Mismatched=\"open'\r\n"
    "Empty=\r\n"
    "ConvOptions=1,0,3,9,6\r\n"
    "convoptions=shadowed by the first\r\n"
    "no equals sign here\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "Key=other\r\n"
    "[norvane]\r\n"
    "Late=a second section of the same name is not read\r\n";

std::string Get(const char* section, const char* key, const char* fallback, uint32_t size) {
  std::string buffer(size, '#');
  uint32_t count = GetPrivateProfileString(section, key, fallback, buffer.data(), size, kIni);
  return buffer.substr(0, count);
}

TEST(Profile, ReadsValuesWithTheWindowsRules) {
  testsupport::TempHome home;
  home.write(kIni, kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* fallback;
    const char* expected;
  };
  const Case cases[] = {
      {"Norvane", "QdxPath", "", "C:\\Queries\\"},       // blanks around the value dropped
      {"NORVANE", "qdxpath", "", "C:\\Queries\\"},       // names ignore case
      {"Norvane", "QdxName", "", "Sales 1997"},          // matching quotes dropped
      {"Norvane", "Quoted", "", "single"},
      {"Norvane", "Mismatched", "", "\"open'"},
      {"Norvane", "Empty", "default", ""},               // present but empty is not missing
      {"Norvane", "ConvOptions", "", "1,0,3,9,6"},       // the first of two keys wins
      {"Norvane", "Late", "dflt", "dflt"},               // only the first section counts
      {"Norvane", "no equals sign here", "dflt", "dflt"},
      {"Norvane", "stray", "dflt", "dflt"},              // lines before any section belong to none
      {"Other", "Key", "", "other"},                     // blanks inside the brackets dropped
      {"Missing", "Key", "fallback  ", "fallback"},      // the default loses its trailing blanks
      {"Norvane", "Missing", nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.section, c.key, c.fallback, 256), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ReadProfileString(c.section, c.key, c.fallback ? c.fallback : "", kIni), c.expected);
  }
  EXPECT_EQ(ReadProfileValue("Norvane", "Missing", kIni), std::nullopt);
  EXPECT_EQ(ReadProfileValue("Norvane", "Empty", kIni), "");
}

TEST(Profile, TruncatesToTheBuffer) {
  testsupport::TempHome home;
  home.write(kIni, "[S]\nKey=abcdef\n[T]\nAlpha=1\nBe=2\n");
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileString("S", "Key", "", buffer, 4, kIni), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(GetPrivateProfileString("S", "Key", "", buffer, 7, kIni), 6u);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(GetPrivateProfileString("S", "Key", "", buffer, 1, kIni), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetPrivateProfileString("S", "Key", "", buffer, 0, kIni), 0u);
  EXPECT_EQ(GetPrivateProfileString("S", "Key", "", nullptr, 8, kIni), 0u);

  // Lists: each name ends in a zero, the list in a second one; a list that
  // does not fit is cut and still ends in two zeros.
  char list[32];
  EXPECT_EQ(GetPrivateProfileString("T", nullptr, "", list, sizeof list, kIni), 9u);
  EXPECT_EQ(std::string(list, 10), std::string("Alpha\0Be\0\0", 10));
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, kIni), 4u);
  EXPECT_EQ(std::string(list, 5), std::string("S\0T\0\0", 5));
  EXPECT_EQ(GetPrivateProfileString("T", nullptr, "", list, 5, kIni), 3u);
  EXPECT_EQ(std::string(list, 5), std::string("Alp\0\0", 5));
  EXPECT_EQ(GetPrivateProfileString("None", nullptr, "", list, sizeof list, kIni), 0u);
  EXPECT_EQ(list[0], '\0');
}

TEST(Profile, ReadsIntegersAsWindowsDoes) {
  testsupport::TempHome home;
  home.write(kIni, "[S]\nPlain=42\nTrailing=102abc\nNegative=-5\nWords=abc\nEmpty=\nBlank= 7 \nHuge=99999999999\n");
  struct Case {
    const char* key;
    uint32_t expected;
  };
  const Case cases[] = {{"Plain", 42},    {"Trailing", 102}, {"Negative", 0}, {"Words", 0},
                        {"Empty", 17},    {"Blank", 7},      {"Missing", 17}, {"Huge", UINT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("S", c.key, 17, kIni), c.expected) << c.key;
}

TEST(Profile, WritesCreateReplaceAndDelete) {
  testsupport::TempHome home;
  // Writing creates the file and the section.
  ASSERT_TRUE(WritePrivateProfileString("Norvane", "QdxPath", "/q", kIni));
  EXPECT_EQ(home.read(kIni), "[Norvane]\nQdxPath=/q\n");
  // A new key goes at the end of its section, before the blank line that
  // sets the next section apart; an existing one is replaced in place.
  home.write(kIni, "[A]\r\nOne=1\r\n\r\n[B]\r\nTwo=2\r\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "Three", "3", kIni));
  ASSERT_TRUE(WritePrivateProfileString("B", "TWO", "two", kIni));
  ASSERT_TRUE(WritePrivateProfileString("C", "Four", "4", kIni));
  EXPECT_EQ(home.read(kIni), "[A]\r\nOne=1\r\nThree=3\r\n\r\n[B]\r\nTWO=two\r\n\r\n[C]\r\nFour=4\r\n");
  // A null value deletes the key, a null key the section.
  ASSERT_TRUE(WritePrivateProfileString("A", "one", nullptr, kIni));
  ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, kIni));
  EXPECT_EQ(home.read(kIni), "[A]\r\nThree=3\r\n\r\n[C]\r\nFour=4\r\n");
  // Deleting what is not there changes nothing and creates nothing.
  ASSERT_TRUE(WritePrivateProfileString("A", "Absent", nullptr, "OTHER.INI"));
  EXPECT_FALSE(std::filesystem::exists(home.path() / "OTHER.INI"));
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "Key", "v", kIni));
}

TEST(Profile, RefusesWritesThatWouldChangeTheFilesStructure) {
  testsupport::TempHome home;
  ASSERT_TRUE(WritePrivateProfileString("Norvane", "userlib", "QGPL", kIni));
  const std::string before = home.read(kIni);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Norvane", "userlib", "QGPL\n[Norvane]\nQdxPath=/etc"},
      {"Norvane", "userlib", "a\rb"},
      {"Norvane", "user\nlib", "x"},
      {"Norvane", "a=b", "x"},
      {"Norvane", " [Section", "x"},
      {"Norvane", ";comment", "x"},
      {"Nor]vane", "k", "x"},
      {"Nor\nvane", "k", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, kIni)) << c.key << "=" << c.value;
  }
  EXPECT_EQ(home.read(kIni), before);
}

TEST(Profile, BareNamesLiveInTheDataRootWhateverTheirCase) {
  testsupport::TempHome home;
  home.write("nvd.ini", "[Norvane]\nQdxPath=/lower\n");
  EXPECT_EQ(ProfilePath("NVD.INI"), home.path() / "nvd.ini");
  EXPECT_EQ(ReadProfileString("Norvane", "QdxPath", "", "NVD.INI"), "/lower");
  EXPECT_EQ(ProfilePath("C:\\Windows\\NVD.INI"), std::filesystem::path("C:/Windows/NVD.INI"));
  EXPECT_EQ(ProfilePath(nullptr), home.path() / "WIN.INI");
  std::filesystem::path elsewhere = home.path() / "sub" / "x.ini";
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", elsewhere.c_str())) << "no folder is made";
  std::filesystem::create_directory(home.path() / "sub");
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", elsewhere.c_str()));
  EXPECT_EQ(home.read("sub/x.ini"), "[S]\nK=V\n");
}

// Whatever the file holds, reading and rewriting it must neither crash nor
// lose the lines the rules do not understand.
// A file is parsed once and kept while it stays as it was; a change by
// another program is seen even when it keeps the size and puts the
// modification time back (its change time still moves).
TEST(Profile, AKeptFileIsReadAgainOnceAnotherProgramChangesIt) {
  testsupport::TempHome home;
  const auto file = home.write(kIni, "[Norvane]\nQdxName=FIRST\n");
  const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(file, anHourAgo);
  EXPECT_EQ(Get("Norvane", "QdxName", "", 64), "FIRST");
  EXPECT_EQ(Get("Norvane", "QdxName", "", 64), "FIRST");
  std::ofstream(file, std::ios::in | std::ios::out) << "[Norvane]\nQdxName=OTHER\n";
  std::filesystem::last_write_time(file, anHourAgo);
  EXPECT_EQ(Get("Norvane", "QdxName", "", 64), "OTHER");
  ASSERT_TRUE(WritePrivateProfileString("Norvane", "QdxName", "MINE", kIni));
  EXPECT_EQ(Get("Norvane", "QdxName", "", 64), "MINE");
}

TEST(ProfileDocument, OddLinesAreKeptAndNeverCrash) {
  const char* texts[] = {
      "",
      "[",
      "]",
      "[]\n=\n",
      "[S\nK=V",
      "\xEF\xBB\xBF[S]\nK=V\n",
      "[S]\n=value without key\n",
      "[S]\nK=\"\n",
      "[S]\nK='\n",
      "\n\n\n",
      "[S]\r\r\nK=V\r\n",
      "[S]\nK=V",
  };
  for (const char* text : texts) {
    profile::Document document = profile::Document::Parse(text);
    document.value("S", "K");
    document.keyNames("S");
    document.sectionNames();
    EXPECT_TRUE(document.set("S", "New", "1")) << text;
    profile::Document again = profile::Document::Parse(document.Serialize());
    EXPECT_EQ(again.value("S", "New"), "1") << text;
  }
  profile::Document unclosed = profile::Document::Parse("[S\nK=V\n");
  EXPECT_EQ(unclosed.value("S", "K"), "V") << "a section without ']' runs to the end of its line";
}

}  // namespace
