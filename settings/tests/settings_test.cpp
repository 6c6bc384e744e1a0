/*
 * Checks reading and writing keys of NVD.INI in a TempHome, the add-in's reading of ConvOptions
 * case by case, the 199-character limit, and OutputOptions read, written and kept apart from
 * ConvOptions.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "testsupport/temp_home.h"

namespace {

using settings::ConvOptionIndexes;
using settings::Key;

TEST(Settings, ReadsAndWritesTheKeysOfSectionNorvane) {
  testsupport::TempHome home;
  // Before any write there is no file, so the default comes back.
  EXPECT_EQ(settings::Read(Key::QdxPath, "none"), "none") << "no file yet";
  EXPECT_EQ(settings::ReadIfPresent(Key::QdxPath), std::nullopt);

  ASSERT_TRUE(settings::Write(Key::QdxPath, "/home/user/queries"));
  ASSERT_TRUE(settings::Write(Key::userlib, "*USRLIBL"));
  ASSERT_TRUE(settings::Write(Key::QdxName, ""));
  // Keys stand in the order they were first written, and an empty value keeps its line.
  EXPECT_EQ(home.read("NVD.INI"), "[Norvane]\nQdxPath=/home/user/queries\nuserlib=*USRLIBL\nQdxName=\n");
  EXPECT_EQ(settings::Read(Key::QdxPath), "/home/user/queries");
  EXPECT_EQ(settings::ReadIfPresent(Key::QdxName), "") << "present, though empty";

  ASSERT_TRUE(settings::Remove(Key::userlib));
  EXPECT_EQ(settings::ReadIfPresent(Key::userlib), std::nullopt);
  // The value is refused whole: the next line shows that "QdxPath=/elsewhere" did not become a
  // key.
  EXPECT_FALSE(settings::Write(Key::AppPath, "/x\nQdxPath=/elsewhere"));
  EXPECT_EQ(settings::Read(Key::QdxPath), "/home/user/queries");

  const Key all[] = {Key::QdxPath, Key::QdxName, Key::AppPath, Key::HelpPath, Key::ConvOptions, Key::userlib,
                     Key::OutputOptions};
  const char* names[] = {"QdxPath", "QdxName", "AppPath", "HelpPath", "ConvOptions", "userlib", "OutputOptions"};
  // The names match the file exactly, the lower-case "userlib" included.
  for (std::size_t i = 0; i < std::size(all); ++i) EXPECT_STREQ(settings::KeyName(all[i]), names[i]);
}

TEST(Settings, ConvOptionsAreReadAsTheAddInReadsThem) {
  struct Case {
    const char* text;
    ConvOptionIndexes expected;
  };
  // "abc,def" reads 0 at position 2, which is inside its table and so kept; ",,,2" puts 2 first,
  // where no table limits it.
  const Case cases[] = {
      {"", {0, 1, 1, 1, 1}},
      {"1,0,3,9,6", {1, 0, 3, 9, 6}},
      {"1,,3", {1, 3, 1, 1, 1}},                 // an empty piece is skipped
      {",,,2", {2, 1, 1, 1, 1}},
      {" 1, +2,-0,4x,5 6", {1, 2, 0, 4, 5}},    // blanks, a sign, stops at other characters
      {"1,2,3,4,5,6,7", {1, 2, 3, 4, 5}},        // further pieces ignored
      {"abc,def", {0, 0, 1, 1, 1}},              // no digits read as 0
      {"5,1,1,1,1", {5, 1, 1, 1, 1}},            // any nonzero first value means yes
      {"0,7,6,10,7", {0, 1, 1, 1, 1}},           // beyond each table: the default
      {"0,-1,-1,-1,-1", {0, 1, 1, 1, 1}},
      {"0,99999999999999,1,1,1", {0, 1, 1, 1, 1}},
      {",", {0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::ParseConvOptions(c.text), c.expected) << "\"" << c.text << "\"";
  EXPECT_EQ(settings::FormatConvOptions({1, 0, 3, 9, 6}), "1,0,3,9,6");
}

TEST(Settings, ConvOptionsRoundTripThroughTheFile) {
  testsupport::TempHome home;
  // With no file yet, every position keeps its default.
  EXPECT_EQ(settings::ReadConvOptions(), settings::kConvOptionDefaults);
  ASSERT_TRUE(settings::WriteConvOptions({1, 0, 3, 9, 6}));
  EXPECT_EQ(settings::Read(Key::ConvOptions), "1,0,3,9,6");
  EXPECT_EQ(settings::ReadConvOptions(), (ConvOptionIndexes{1, 0, 3, 9, 6}));
  // Only the first 199 characters are read.
  home.write("NVD.INI", "[Norvane]\nConvOptions=" + std::string(197, ',') + "1,2,3\n");
  // The cut falls after the 197 commas and "1,", so only "1" is read and positions 2 to 5 keep
  // their defaults.
  EXPECT_EQ(settings::ReadConvOptions(), (ConvOptionIndexes{1, 1, 1, 1, 1}));
}

TEST(Settings, OutputOptionsAreOffUnlessChosen) {
  using settings::OutputOptions;
  struct Case {
    const char* text;
    OutputOptions expected;
  };
  // "x,-1, 2y" reads 0, -1 and 2: only zero is no, and the missing fourth piece is no.
  const Case cases[] = {
      {"", {}},
      {"1,1,1,1", {true, true, true, true}},
      {"0,1", {false, true, false, false}},
      {",,1,,0,1", {true, false, true, false}},  // runs of commas count as one
      {"x,-1, 2y", {false, true, true, false}},
      {"1,0,0,0,1,1,1", {true, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::ParseOutputOptions(c.text), c.expected) << "\"" << c.text << "\"";

  testsupport::TempHome home;
  EXPECT_EQ(settings::ReadOutputOptions(), OutputOptions{});
  // Each true is stored as 1 and each false as 0, and the same four come back on reading.
  ASSERT_TRUE(settings::WriteOutputOptions({true, false, true, true}));
  EXPECT_EQ(settings::Read(Key::OutputOptions), "1,0,1,1");
  EXPECT_EQ(settings::ReadOutputOptions(), (OutputOptions{true, false, true, true}));
  EXPECT_EQ(settings::ReadConvOptions(), settings::kConvOptionDefaults) << "the conversion options stay as they were";
}

}  // namespace
