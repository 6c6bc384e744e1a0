// The module as its callers get it: loaded by "Q32DTW.DLL" through the
// platform loader (which runs its DllMain), entries bound by name, settings
// taken from the registry of a fresh data root.
#include "transform/q32dtw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "platform/registry.h"
#include "testsupport/temp_home.h"

namespace transform {
namespace {

// The three arrays group the exports by the signature each is bound with: no length, a length, or
// a length and a decimal count.
constexpr const char* kFixedExports[] = {"EHNDT_Bin2ToASCII6", "EHNDT_Bin4ToASCII11", "EHNDT_ASCII6ToBin2",
                                         "EHNDT_ASCII11ToBin4"};
constexpr const char* kLengthExports[] = {"EHNDT_HexToASCII",   "EHNDT_ASCIIToHex",     "EHNDT_PackedToDos",
                                          "EHNDT_DosToPacked",  "EHNDT_ZonedToDos",     "EHNDT_DosToZoned",
                                          "EHNDT_PackedToPacked", "EHNDT_ZonedToZoned", "EHNDT_EBCDICToEBCDIC"};
constexpr const char* kDecimalExports[] = {"EHNDT_PackedToASCII", "EHNDT_ASCIIToPacked", "EHNDT_ZonedToASCII",
                                           "EHNDT_ASCIIToZoned"};

// This is a fixed handle passed as the first argument, so the trace prints hWnd as 0x0001002A,
// which the block pattern below matches literally.
void* const kWindow = reinterpret_cast<void*>(0x0001002A);

// Each search resumes just past the inserted value, so a value that itself contains the token is
// not replaced again.
std::string Replace(std::string text, const std::string& token, const std::string& value) {
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

// The cast to unsigned keeps 32 bits, and the result is printed as "0x" plus eight uppercase hex
// digits, the form the trace uses for lpSource and lpTarget. That is 11 characters with the
// terminator, so it fits the 16-byte buffer.
std::string Address(const void* pointer) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

class TransformModule : public ::testing::Test {
 protected:
  // Unloading here also covers tests that stop early, so no later test inherits a loaded module.
  void TearDown() override { Unload(); }

  void Load() {
    module_ = platform::LoadLibrary(kModuleName);
    ASSERT_NE(module_, nullptr) << platform::LastLoadError();
  }
  void Unload() {
    if (module_ != nullptr) platform::FreeLibrary(module_);
    // Clearing the handle lets TearDown run after an explicit Unload without freeing the module
    // twice.
    module_ = nullptr;
  }
  template <typename Proc>
  Proc Bind(const char* name) {
    Proc proc = platform::GetProc<Proc>(module_, name);
    // EXPECT rather than ASSERT lets a test report every name that fails to resolve, not just the
    // first.
    EXPECT_NE(proc, nullptr) << name;
    return proc;
  }
  void SetTracePath(const std::string& path) {
    // Tests write this before Load, so the module sees the path when it is loaded.
    ASSERT_TRUE(platform::RegWriteString(platform::HKEY_CURRENT_USER, kTraceKey, kTraceValue, path));
  }
  void SetDecimalSeparator(const std::string& separator) {
    ASSERT_TRUE(platform::RegWriteString(platform::HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal",
                                         separator));
  }

  testsupport::TempHome home_;
  platform::ModuleHandle module_ = nullptr;
};

TEST_F(TransformModule, EveryExportResolvesByName) {
  Load();
  EXPECT_NE(platform::GetProcAddress(module_, "DllMain"), nullptr);
  for (const char* name : kFixedExports) Bind<FixedConvertProc>(name);
  for (const char* name : kLengthExports) Bind<LengthConvertProc>(name);
  for (const char* name : kDecimalExports) Bind<DecimalConvertProc>(name);
  // Nothing of the core leaks out beside the exports.
  EXPECT_EQ(platform::GetProcAddress(module_, "_ZN9transform11PackedToDosEPhPKhi"), nullptr);

  // The engine's use: a field converted in place inside its record.
  uint8_t record[] = {0xAA, 0x12, 0x3D, 0xBB};
  // The record is {0xAA, 0x12, 0x3D, 0xBB} and the field is bytes 1 and 2, converted in place with
  // target equal to source. PackedToDos turns 0x3D into 0x3B and DosToPacked turns it back. The
  // check on record[3] shows that the byte just past the length-2 field is never written.
  EXPECT_EQ(Bind<LengthConvertProc>("EHNDT_PackedToDos")(nullptr, record + 1, record + 1, 2), 0u);
  EXPECT_EQ(record[2], 0x3B);
  EXPECT_EQ(Bind<LengthConvertProc>("EHNDT_DosToPacked")(nullptr, record + 1, record + 1, 2), 0u);
  EXPECT_EQ(record[2], 0x3D);
  EXPECT_EQ(record[3], 0xBB);
}

// The separator comes from the user's locale settings, read once at load.
TEST_F(TransformModule, DecimalSeparatorFromTheLocaleAtLoad) {
  SetDecimalSeparator(",");
  Load();
  auto packedToText = Bind<DecimalConvertProc>("EHNDT_PackedToASCII");
  auto textToZoned = Bind<DecimalConvertProc>("EHNDT_ASCIIToZoned");
  char text[16] = {};
  const uint8_t packed[] = {0x12, 0x34, 0x5D};
  // The arguments are three packed bytes with two decimals. The digits 12345 with sign nibble D
  // give "-123,45", using the comma read at load.
  EXPECT_EQ(packedToText(nullptr, text, packed, 3, 2), 0u);
  EXPECT_STREQ(text, "-123,45");
  uint8_t zoned[5] = {};
  // Because the loaded separator is a comma, "12.5" is refused with code 3, the same code the
  // trace test gets for "12x" and a hex string holding a zero byte.
  EXPECT_EQ(textToZoned(nullptr, zoned, "12.5", 5, 2), 3u);
  EXPECT_EQ(textToZoned(nullptr, zoned, "12,5", 5, 2), 0u);

  SetDecimalSeparator(".");
  EXPECT_EQ(packedToText(nullptr, text, packed, 3, 2), 0u);
  // The registry now says "." but the text keeps the comma, because the module still holds the
  // value it read at load.
  EXPECT_STREQ(text, "-123,45") << "the separator is read only when the module is loaded";

  Unload();
  // A fresh load reads the setting again and picks up the point.
  Load();
  EXPECT_EQ(Bind<DecimalConvertProc>("EHNDT_PackedToASCII")(nullptr, text, packed, 3, 2), 0u);
  EXPECT_STREQ(text, "-123.45");
}

// A short session through the exports, compared byte for byte with the
// golden file. Only what differs from run to run is filled in: the time of
// the header and the addresses of the two buffers.
TEST_F(TransformModule, TraceOfASessionMatchesTheGoldenFile) {
  const auto traceFile = home_.path() / "q32dtw.trc";
  SetTracePath(traceFile.string());
  Load();
  uint8_t source[32] = {};
  uint8_t target[32] = {};
  // Both helpers zero the target before each call so bytes left from an earlier result never
  // appear in the traced target. They also bind the export by name on every call.
  auto fixed = [&](const char* name, const std::string& input) {
    std::memset(target, 0, sizeof target);
    std::memcpy(source, input.data(), input.size());
    return Bind<FixedConvertProc>(name)(kWindow, target, source);
  };
  auto withLength = [&](const char* name, const std::string& input, int32_t length) {
    std::memset(target, 0, sizeof target);
    std::memcpy(source, input.data(), input.size());
    return Bind<LengthConvertProc>(name)(kWindow, target, source, length);
  };
  // 0x80 0x00 is read big-endian as the signed 16-bit value -32768, the "2D 33 32 37 36 38" that
  // the concurrent test expects in the target.
  EXPECT_EQ(fixed("EHNDT_Bin2ToASCII6", std::string("\x80\x00", 2)), 0u);
  EXPECT_EQ(fixed("EHNDT_Bin4ToASCII11", std::string("\0\0\0\x05", 4)), 0u);
  EXPECT_EQ(fixed("EHNDT_ASCII6ToBin2", "  -123"), 0u);
  EXPECT_EQ(fixed("EHNDT_ASCII11ToBin4", "12x        "), 3u);
  // The value 99999999999 exceeds what four bytes can hold and returns 0xFFFE.
  EXPECT_EQ(fixed("EHNDT_ASCII11ToBin4", "99999999999"), 0xFFFEu);
  EXPECT_EQ(withLength("EHNDT_ASCIIToHex", "000102030405060708", 9), 0u);
  EXPECT_EQ(withLength("EHNDT_ASCIIToHex", std::string("1F\0", 3), 2), 3u);
  std::memset(target, 0, sizeof target);
  // A null source returns 0xFFFD, and this call is traced like the rest.
  EXPECT_EQ(Bind<FixedConvertProc>("EHNDT_ASCII6ToBin2")(kWindow, target, nullptr), 0xFFFDu);
  // The golden file must therefore hold no block for this call.
  EXPECT_EQ(withLength("EHNDT_PackedToDos", "\x12\x3D", 2), 0u);  // not a traced function
  // Unloading closes the session so the whole trace, trailer included, is on disk before it is
  // read.
  Unload();

  const std::string actual = testsupport::ReadFile(traceFile);
  std::smatch header;
  // Group 1 captures the header's time text so it can replace @TIME@ in the golden file.
  const std::regex headerPattern(
      "Q32DTW API TRACE\t\t((Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{1,3} [0-9]{4})\n\n");
  ASSERT_TRUE(std::regex_search(actual, header, headerPattern)) << actual;
  std::string expected = testsupport::ReadFile(testsupport::SourceDir() / "transform/tests/golden/session.trace");
  // A golden file that reads as empty fails here, not in the final comparison.
  ASSERT_FALSE(expected.empty());
  expected = Replace(expected, "@TIME@", header[1].str());
  // The source and target arrays keep their addresses for the whole session, so one substitution
  // each covers every block.
  expected = Replace(expected, "@SOURCE@", Address(source));
  expected = Replace(expected, "@TARGET@", Address(target));
  EXPECT_EQ(actual, expected);
}

TEST_F(TransformModule, EachLoadStartsANewTraceFile) {
  const auto traceFile = home_.path() / "q32dtw.trc";
  SetTracePath(traceFile.string());
  for (int session = 0; session < 2; ++session) {
    Load();
    uint8_t target[6];
    // The literal is three bytes with its terminator, and only the first two are converted.
    Bind<FixedConvertProc>("EHNDT_Bin2ToASCII6")(kWindow, target, "\x00\x01");
    Unload();
  }
  const std::string trace = testsupport::ReadFile(traceFile);
  // Two loads on the same path leave exactly one header, so a new load starts the file over
  // instead of appending to it.
  EXPECT_EQ(trace.find("Q32DTW API TRACE\t"), trace.rfind("Q32DTW API TRACE\t"));
  EXPECT_EQ(trace.find("Function: "), trace.rfind("Function: "));
}

// Calls from several threads may interleave their blocks in the file, but
// each block is written whole: the trace reads as a sequence of complete
// entry and exit blocks, one of each per call.
TEST_F(TransformModule, ConcurrentCallsNeverMixTheirTraceBlocks) {
  const auto traceFile = home_.path() / "q32dtw.trc";
  SetTracePath(traceFile.string());
  Load();
  auto convert = Bind<FixedConvertProc>("EHNDT_Bin2ToASCII6");
  // Four threads of 50 calls each must yield 200 entry blocks and 200 exit blocks.
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread keeps its own source and target, so every call traces the same bytes and one
    // pattern fits all blocks.
    threads.emplace_back([convert] {
      const uint8_t source[2] = {0x80, 0x00};
      uint8_t target[6];
      for (int call = 0; call < kCalls; ++call) convert(kWindow, target, source);
    });
  }
  for (std::thread& thread : threads) thread.join();
  Unload();

  // The rule is fifteen asterisks joined by dashes, escaped for the regex.
  const std::string rule = "\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*-\\*\n";
  const std::regex entry("Function: EHNDT_Bin2ToASCII6\n" + rule + "On Entry:\n" + rule +
                         "hWnd:       0x0001002A\nlpSource:   0x[0-9A-F]{8}\n\\*lpSource:\n80 00 \n\n");
  const std::regex exit(rule + "On Exit:\n" + rule +
                        "lpTarget:   0x[0-9A-F]{8}\n\\*lpTarget:\n2D 33 32 37 36 38 \n\n"
                        "Return Value: 0x00000000\n\n\n");
  const std::string trace = testsupport::ReadFile(traceFile);
  // Parsing starts at the first block, skipping the header.
  auto at = trace.cbegin() + static_cast<std::ptrdiff_t>(trace.find("Function: "));
  const std::string trailer = "\n\nEND Q32DTW API TRACE\n";
  ASSERT_GT(trace.size(), trailer.size());
  ASSERT_EQ(trace.substr(trace.size() - trailer.size()), trailer);
  const auto end = trace.cend() - static_cast<std::ptrdiff_t>(trailer.size());
  int entries = 0;
  int exits = 0;
  std::smatch block;
  while (at < end) {
    // match_continuous requires a block to start exactly at the current offset. A block cut short
    // or mixed with another matches neither pattern and fails.
    if (std::regex_search(at, end, block, entry, std::regex_constants::match_continuous)) {
      ++entries;
    } else if (std::regex_search(at, end, block, exit, std::regex_constants::match_continuous)) {
      ++exits;
    } else {
      FAIL() << "not a whole block at offset " << (at - trace.cbegin()) << ":\n" << std::string(at, end).substr(0, 400);
    }
    // Parsing moves on to the end of the block just matched.
    at = block[0].second;
  }
  EXPECT_EQ(entries, kThreads * kCalls);
  EXPECT_EQ(exits, kThreads * kCalls);
}

// Whatever is wrong with the trace setting, the module loads, converts and
// leaves no trace file.
TEST_F(TransformModule, TraceStaysOffWithoutAUsableSetting) {
  // The parent folder is never created, so this file cannot be opened.
  const auto unreachable = home_.path() / "no-such-folder" / "q32dtw.trc";
  // A creatable file whose name is longer than the 260 bytes the setting may hold.
  const auto deepFolder = home_.path() / std::string(100, 'a') / std::string(100, 'b');
  std::filesystem::create_directories(deepFolder);
  // The folder exists, so only the length of the name stops the file from being made: 100 + 100 +
  // 84 characters beyond the home path.
  const auto tooLong = deepFolder / (std::string(80, 'c') + ".trc");
  struct Setting {
    const char* label;
    std::function<void()> write;
  };
  const Setting settings[] = {
      {"no key", [] {}},
      {"key without the value",
       [] { ASSERT_TRUE(platform::RegWriteString(platform::HKEY_CURRENT_USER, kTraceKey, "Other", "x")); }},
      {"empty value", [&] { SetTracePath(""); }},
      {"file cannot be created", [&] { SetTracePath(unreachable.string()); }},
      {"longer than a path may be", [&] { SetTracePath(tooLong.string()); }},
      {"not a string", [] { ASSERT_TRUE(platform::RegWriteDword(platform::HKEY_CURRENT_USER, kTraceKey, kTraceValue, 1)); }},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.label);
    // Removing the key first keeps one case's setting from carrying into the next.
    platform::RegDeleteKey(platform::HKEY_CURRENT_USER, kTraceKey);
    setting.write();
    Load();
    uint8_t target[6];
    EXPECT_EQ(Bind<FixedConvertProc>("EHNDT_Bin2ToASCII6")(kWindow, target, "\x7F\xFF"), 0u);
    // 0x7F 0xFF is 32767, written as six characters with a leading '0' where a negative value
    // would have '-'.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 6), "032767");
    Unload();
    // Both candidate paths are checked after every case, not only the one that case wrote.
    EXPECT_FALSE(std::filesystem::exists(unreachable));
    EXPECT_FALSE(std::filesystem::exists(tooLong));
  }
}

}  // namespace
}  // namespace transform
