/*
 * Exercises the registry emulation through its handle calls, its convenience readers and writers,
 * and the text file the store keeps under the test's data root. The fixture gives each TEST_F a
 * fresh TempHome, so the registry file starts absent and nothing carries over between tests. Keys
 * are opened or created with an access mode, values are set and queried through those handles, and
 * results are checked both through the API and in registry.txt itself. The RegistryStore tests
 * drive registry::Store directly, parsing and serializing the file form without handles. They
 * check that a malformed line costs only itself and that any byte in a name or in data survives a
 * round trip.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "registry_store.h"
#include "testsupport/temp_home.h"

namespace {

using namespace platform;

// A deep path with mixed case and a forward slash inside one component; only the backslash
// separates components, so the slash stays part of a name in the file.
constexpr const char* kTraceKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion\\Q32DTW";

class Registry : public testing::Test {
 protected:
  // Each test's registry lives in registry.txt under this root; while a second TempHome is alive,
  // reads go to that one's registry instead.
  testsupport::TempHome home;

  // Creates or opens path under root and records a non-fatal failure unless the status is
  // ERROR_SUCCESS. key starts null, so a call that fails without writing it returns null; the
  // caller closes the handle.
  HKEY create(HKEY root, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, &key), ERROR_SUCCESS);
    return key;
  }
};

TEST_F(Registry, TypedValuesPersistInTheDataRoot) {
  HKEY key = create(HKEY_CURRENT_USER, kTraceKey);
  // sizeof counts the terminating zero, so 22 bytes are stored, zero included.
  const char trace[] = "C:\\temp\\dtw trace.txt";
  // Holds a zero, a newline, a percent sign, 0xFF and a tab, all bytes the text file must escape
  // to keep lines and fields intact.
  const uint8_t binary[] = {0x00, 0x0A, 0x25, 0xFF, 0x09};
  // 0x12345678 in little-endian byte order, which RegReadDword must put back together.
  const uint8_t dword[] = {0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(RegSetValueEx(key, "Trace", REG_SZ, reinterpret_cast<const uint8_t*>(trace), sizeof trace),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Blob", REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Count", REG_DWORD, dword, sizeof dword), ERROR_SUCCESS);
  // A null name sets the key's unnamed default value, which is read back below with the empty
  // name; 5 bytes includes the zero.
  ASSERT_EQ(RegSetValueEx(key, nullptr, REG_SZ, reinterpret_cast<const uint8_t*>("dflt"), 5), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // Every byte survives the file, and lookups ignore case.
  const char* lower = "software\\velmora\\vl/ostra\\currentversion\\q32dtw";
  // Path and value name are matched without regard to case; the string read back ends at the
  // stored zero, so it equals trace without its terminator.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, lower, "TRACE"), std::string(trace));
  EXPECT_EQ(RegReadBinary(HKEY_CURRENT_USER, lower, "blob"), std::vector<uint8_t>(binary, binary + 5));
  EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, lower, "count"), 0x12345678u);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, lower, ""), "dflt");
  // The roots are separate trees.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kTraceKey, "Trace"), std::nullopt);
  // The file keeps the root name and the path in the case they were created with.
  EXPECT_NE(home.read("registry.txt").find("HKEY_CURRENT_USER\\SOFTWARE\\Velmora\\VL/Ostra"), std::string::npos);

  // Another data root is another registry.
  testsupport::TempHome other;
  // With other alive, this read goes to the other, empty registry, so the key written above is not
  // found.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kTraceKey, "Trace"), std::nullopt);
}

TEST_F(Registry, MissingKeyAndMissingValueAreBothFileNotFound) {
  HKEY key = nullptr;
  // Opening a missing key fails and leaves the out-handle null.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Somewhere"));
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Somewhere", 0, KEY_READ, &key), ERROR_SUCCESS);
  uint32_t size = 0;
  // An existing key with no such value gives the same code as a missing key.
  EXPECT_EQ(RegQueryValueEx(key, "PreferredServer", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Create on an existing key opens it, and deleting an absent value is also ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegDeleteValue(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Somewhere"), "Nothing"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(Registry, QuerySizesFollowTheWindowsContract) {
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "Software\\X", "Name", "abcdef"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key), ERROR_SUCCESS);

  uint32_t type = 0;
  uint32_t size = 0;
  // A null data pointer with a size pointer asks for the type and the size only.
  EXPECT_EQ(RegQueryValueEx(key, "Name", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // "abcdef" is 6 characters, plus the zero gives 7.
  EXPECT_EQ(size, 7u) << "a string's size includes its zero";

  uint8_t small[4];
  std::memset(small, 'x', sizeof small);
  size = sizeof small;
  // The buffer holds 4 bytes but the value needs 7, so the call fails with ERROR_MORE_DATA and
  // writes the needed 7 into size.
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);

  uint8_t exact[7];
  size = sizeof exact;
  // Exactly 7 bytes is enough; the copy includes the zero, which is what makes the STREQ below
  // valid.
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, exact, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(exact), "abcdef");

  // Data without a size pointer is refused, since the call could not know the buffer's length.
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, exact, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(Registry, ReadOnlyHandlesRefuseChanges) {
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora", 0, KEY_READ, &key), ERROR_SUCCESS);
  const uint8_t one = 1;
  // A KEY_READ handle refuses setting values, deleting values and creating sub-keys.
  EXPECT_EQ(RegSetValueEx(key, "PreferredServer", REG_BINARY, &one, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(key, "PreferredServer"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyEx(key, "New", &child), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // None of the refused calls may reach the file.
  EXPECT_FALSE(home.read("registry.txt").find("PreferredServer") != std::string::npos);

  // A write-only handle cannot read.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora", 0, KEY_WRITE, &key), ERROR_SUCCESS);
  // A KEY_WRITE handle can set values but cannot query them.
  EXPECT_EQ(RegSetValueEx(key, "PreferredServer", REG_BINARY, &one, 1), ERROR_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "PreferredServer", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(Registry, HandlesAreCheckedAndOutliveNothing) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Gone");
  // A key can be deleted while a handle to it is still open.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);
  const uint8_t one = 1;
  // The stale handle then reports ERROR_KEY_DELETED for writes, but it can still be closed once.
  EXPECT_EQ(RegSetValueEx(key, "Late", REG_BINARY, &one, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is unknown from then on, so a second close and any later use give
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueEx(key, "Late", REG_BINARY, &one, 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx(nullptr, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "closing a root is harmless";
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // A single 256-character component is refused.
  std::string longName(256, 'k');
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, longName.c_str(), &key), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, KeysEnumerateAndDeleteOnlyWhenEmpty) {
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\beta"));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Alpha\\Deep"));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Gamma"));
  HKEY vendor = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &vendor), ERROR_SUCCESS);
  std::vector<std::string> names;
  std::string name;
  // Enumerates by index until the first status other than ERROR_SUCCESS.
  for (uint32_t i = 0; RegEnumKey(vendor, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  // beta was created first but comes second: sub-keys are listed in name order regardless of case,
  // each in the case it was created with.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
  EXPECT_EQ(RegEnumKey(vendor, 3, &name), ERROR_NO_MORE_ITEMS);

  // A key with a sub-key cannot be deleted, so the deepest key goes first.
  EXPECT_EQ(RegDeleteKey(vendor, "Alpha"), ERROR_ACCESS_DENIED) << "it has a sub-key";
  EXPECT_EQ(RegDeleteKey(vendor, "Alpha\\Deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(vendor, "Alpha"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(vendor, "Alpha"), ERROR_FILE_NOT_FOUND);
  // An empty path is refused rather than deleting the handle's own key.
  EXPECT_EQ(RegDeleteKey(vendor, ""), ERROR_INVALID_PARAMETER);
  RegCloseKey(vendor);
}

TEST_F(Registry, ConveniencesCheckTheValueType) {
  ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Number", 7));
  ASSERT_TRUE(RegWriteBinary(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Short", {1, 2}));
  // The typed readers return nullopt when the stored type differs from the one they expect.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Number"), std::nullopt);
  // A 2-byte binary value is not read as a DWORD.
  EXPECT_EQ(RegReadDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Short"), std::nullopt);
  // RegReadBinary returns the raw bytes of a value of any type, here 7 as four little-endian
  // bytes.
  EXPECT_EQ(RegReadBinary(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Number"), (std::vector<uint8_t>{7, 0, 0, 0}));
  // A string stored without its zero still reads whole.
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\T");
  // Three bytes with no terminating zero.
  ASSERT_EQ(RegSetValueEx(key, "Bare", REG_SZ, reinterpret_cast<const uint8_t*>("abc"), 3), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Bare"), "abc");
}

TEST_F(Registry, DamagedFileReadsWhatIsSoundAndIsNeverClobbered) {
  // After the header line, each V line holds path, name, type and %-escaped data, separated by
  // tabs; "yes%00" decodes to y, e, s and a zero byte.
  home.write("registry.txt",
             "Norvane registry 1\n"
             "V HKEY_CURRENT_USER\\A\tGood\t1\tyes%00\n"
             "V HKEY_CURRENT_USER\\A\tBadEscape\t1\tno%G0\n"
             "V HKEY_SOMEWHERE\\A\tUnknownRoot\t1\tno\n"
             "garbage line\n");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "A", "Good"), "yes");
  // %G0 is not a hex escape, so only that line is dropped; the unknown root and the garbage line
  // are dropped as well.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "A", "BadEscape"), std::nullopt);

  // A file too large to be ours is left alone rather than replaced.
  std::string huge(17u << 20, 'x');
  home.write("registry.txt", huge);
  // The write fails, and the file keeps its full size instead of being replaced by a fresh
  // registry.
  EXPECT_FALSE(RegWriteString(HKEY_CURRENT_USER, "A", "New", "v"));
  EXPECT_EQ(home.read("registry.txt").size(), huge.size());
}

// The reader of the file form, line by line: none of these may crash, and a
// bad line costs only itself.
TEST(RegistryStore, MalformedLinesAreSkipped) {
  // Each line follows a good Keep line with type 4 and four data bytes; the checks require that
  // line to survive and no other key to appear under the root, so a bad K line must not create a
  // key either.
  const char* lines[] = {
      "",
      "K",
      "K ",
      "V ",
      "V \t\t\t",
      "V HKEY_CURRENT_USER\tName\t1",                    // too few fields
      "V HKEY_CURRENT_USER\tName\t1\tdata\textra",       // too many
      "V HKEY_CURRENT_USER\tName\tone\tdata",            // type not a number
      "V HKEY_CURRENT_USER\tName\t99999999999\tdata",    // type out of range
      "V HKEY_CURRENT_USER\tName\t-1\tdata",
      "V HKEY_CURRENT_USER\tName\t1\t%",                 // cut escape
      "V HKEY_CURRENT_USER\tName\t1\t%4",
      "V HKEY_CURRENT_USER\\\\Empty\tName\t1\tx",        // empty component
      "V HKEY_CURRENT_USER\\\tName\t1\tx",
      "K HKEY_CURRENT_USERX",
      "K \\HKEY_CURRENT_USER",
      "K HKEY_CURRENT_USER%5C",                          // escaped slash makes an empty component
  };
  for (const char* line : lines) {
    std::string text = std::string("V HKEY_CURRENT_USER\\Keep\tv\t4\t%01%00%00%00\n") + line + "\n";
    registry::Store store = registry::Store::Parse(text);
    registry::Key* keep = store.find("HKEY_CURRENT_USER\\Keep");
    ASSERT_NE(keep, nullptr) << line;
    EXPECT_NE(keep->findValue("v"), nullptr) << line;
    EXPECT_EQ(store.subKeyNames("HKEY_CURRENT_USER"), std::vector<std::string>{"Keep"}) << line;
  }
}

TEST(RegistryStore, EveryByteRoundTrips) {
  registry::Store store;
  std::string all;
  // All 256 byte values, zero included, become the value's data.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // The name mixes the escape character, tab, CR and LF with bytes 1 to 40; byte 0 is left out of
  // the name.
  std::string name = "n%\t\r\n" + all.substr(1, 40);
  store.create("HKEY_LOCAL_MACHINE\\K\t%").setValue(name, 3, std::vector<uint8_t>(all.begin(), all.end()));
  registry::Store again = registry::Store::Parse(store.Serialize());
  // Looking up the reparsed key with a lower-case root and component shows that case-insensitive
  // matching still holds after the round trip.
  registry::Key* key = again.find("hkey_local_machine\\k\t%");
  ASSERT_NE(key, nullptr);
  registry::Value* value = key->findValue(name);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->data, std::vector<uint8_t>(all.begin(), all.end()));
}

}  // namespace
