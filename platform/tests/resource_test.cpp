/*
 * Checks the module resource calls against a test library that each test loads in SetUp. The calls
 * cover string lookup with truncation, dialog templates found by name and validated before use,
 * running a template through the headless dialog renderer, bitmap lookup, and mapping a code
 * address back to its module.
 */
#include "platform/resource.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dialog.h"
#include "platform/dialog_renderer.h"
#include "test_env.h"

namespace {

using namespace platform;

class Resources : public ::testing::Test {
 protected:
  // LoadLibrary may fail; every test asserts module first, and TearDown frees only a loaded
  // module.
  void SetUp() override { module = LoadLibrary("NvTestResources.dll"); }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  ModuleHandle module = nullptr;
};

TEST_F(Resources, StringsComeFromTheModulesTable) {
  ASSERT_TRUE(module);
  EXPECT_EQ(LoadString(module, 1), "Norvane");
  char buffer[8];
  // An 8-byte buffer takes 7 characters and the zero; the return value is the number of characters
  // copied, cut to "A somew".
  EXPECT_EQ(LoadString(module, 2, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "A somew");
  // An absent id returns 0 and leaves an empty string in the buffer.
  EXPECT_EQ(LoadString(module, 3, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // A zero-length buffer copies nothing and returns 0.
  EXPECT_EQ(LoadString(module, 1, buffer, 0), 0);
  EXPECT_EQ(LoadString(nullptr, 1), "");
  // A module without strings (the loader test module) has none.
  ModuleHandle plain = LoadLibrary("NvTestModule.dll");
  ASSERT_TRUE(plain);
  EXPECT_EQ(LoadString(plain, 1), "");
  EXPECT_EQ(FindDialogTemplate(plain, "ASKDLG"), nullptr);
  FreeLibrary(plain);
}

TEST_F(Resources, TemplatesAreFoundByNameAndCheckedFirst) {
  ASSERT_TRUE(module);
  const DialogTemplate* ask = FindDialogTemplate(module, "askdlg");
  ASSERT_TRUE(ask);
  EXPECT_STREQ(ask->caption, "Ask");
  EXPECT_EQ(ask->controlCount, 4u);
  // The name must match whole; a prefix is not enough.
  EXPECT_EQ(FindDialogTemplate(module, "ASK"), nullptr);
  platformtest::DebugCapture debug;
  // The broken template is refused with exactly one debug line, which names the duplicated control
  // id.
  EXPECT_EQ(FindDialogTemplate(module, "BROKENDLG"), nullptr);
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_NE(debug.lines()[0].find("the id 1 is used twice"), std::string::npos);
  // DialogBoxParam returns -1 both for a template that fails its check and for one that does not
  // exist.
  EXPECT_EQ(DialogBoxParam(module, "BROKENDLG", nullptr, nullptr, 0), -1);
  EXPECT_EQ(DialogBoxParam(module, "NOSUCHDLG", nullptr, nullptr, 0), -1);
}

TEST_F(Resources, DialogBoxParamRunsTheModulesTemplate) {
  ASSERT_TRUE(module);
  // The script types "Ann" into control 101 and clicks control 1, which must reach the procedure
  // as the IDOK command.
  std::optional<DialogScript> script = ParseDialogScript("dialog AskDlg\nset 101 Ann\nclick 1\n", nullptr);
  ASSERT_TRUE(script);
  HeadlessDialogRenderer headless(*script);
  ScopedDialogRenderer scoped(headless);
  // static because the procedure is a captureless lambda converted to a function pointer, so it
  // cannot capture a local.
  static std::string typed;
  auto procedure = [](HWND dialog, uint32_t message, WPARAM wParam, LPARAM) -> intptr_t {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      typed = GetDlgItemText(dialog, 101);
      EndDialog(dialog, IDOK);
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(DialogBoxParam(module, "ASKDLG", nullptr, procedure, 0), IDOK);
  EXPECT_EQ(typed, "Ann");
}

TEST_F(Resources, BitmapsAndTheModuleOfAnAddress) {
  ASSERT_TRUE(module);
  std::span<const uint8_t> bitmap = FindBitmap(module, "DOWNLOAD.BMP");
  ASSERT_EQ(bitmap.size(), 5u);
  EXPECT_EQ(bitmap[0], 'B');
  EXPECT_TRUE(FindBitmap(module, "upload.bmp").empty());

  void* entry = GetProcAddress(module, "NvLoadString");
  ASSERT_TRUE(entry);
  // The address of an exported function maps back to the handle LoadLibrary returned.
  EXPECT_EQ(ModuleFromAddress(entry), module);
  EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
}

}  // namespace
