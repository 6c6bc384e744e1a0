// The add-in opened and closed by the spreadsheet host: commands, menu and
// toolbar, registration on demand, the add-in manager's name, and the
// attach that fails without the localisation library.
#include <gtest/gtest.h>

#include <string>

#include "support/sheet_session.h"
#include "xlcall32.h"
#include "xlcall32_host.h"

namespace {

using addintest::SheetSession;

// Counting by name rather than searching lets the test see duplicates.
int CountMenus(const sheet::SheetHost& host, const std::string& name) {
  int count = 0;
  for (const auto& menu : host.menuBar()) count += menu.name == name;
  return count;
}

int CountToolbars(const sheet::SheetHost& host, const std::string& name) {
  int count = 0;
  for (const auto& toolbar : host.toolbars()) count += toolbar.name == name;
  return count;
}

TEST(Registration, OpenAddsCommandsMenuAndToolbarOnce) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  for (int round = 0; round < 2; ++round) {
    // Opening the add-in again must not add a second menu or toolbar.
    ASSERT_TRUE(session.host().openAddIn(addintest::AddinPath()).ok);  // opened again: no second menu
    EXPECT_EQ(CountMenus(session.host(), "&Norvane"), 1);
    EXPECT_EQ(CountToolbars(session.host(), "Norvane"), 1);
  }
  // Every command is registered with macro type 2, the category Nvd400 and the type text A.
  for (const char* command : {"fCompose", "fExecQuery", "fShowDialog", "OptionsDlg", "fWizardHelp", "fRefresh"}) {
    const sheet::Registration* registered = session.host().findName(command);
    ASSERT_NE(registered, nullptr) << command;
    EXPECT_EQ(registered->macroType, 2) << command;
    EXPECT_EQ(registered->category, "Nvd400") << command;
    EXPECT_EQ(registered->typeText, "A") << command;
  }
  EXPECT_EQ(session.host().findName("fExportData"), nullptr) << "exported, not registered";

  const sheet::Menu* menu = nullptr;
  for (const auto& m : session.host().menuBar()) {
    if (m.name == "&Norvane") menu = &m;
  }
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> commands;
  for (const auto& item : menu->items) commands.push_back(item.command);
  // The empty entry is an item with no command, between fRefresh and OptionsDlg.
  EXPECT_EQ(commands, (std::vector<std::string>{"fCompose", "fExecQuery", "fRefresh", "", "OptionsDlg", "fWizardHelp", "fShowDialog"}));
  // The add-in's toolbar is the last one the host holds.
  const sheet::Toolbar& toolbar = session.host().toolbars().back();
  ASSERT_EQ(toolbar.tools.size(), 5u);
  EXPECT_EQ(toolbar.tools[0].id, 194);
  EXPECT_EQ(toolbar.tools[1].id, 0);
  EXPECT_EQ(toolbar.tools[2].face, "download.bmp");
  EXPECT_EQ(toolbar.tools[2].command, "fExecQuery");
  EXPECT_EQ(toolbar.tools[4].command, "OptionsDlg");
  EXPECT_EQ(toolbar.tools[4].tip, "Conversion Options");
  EXPECT_TRUE(toolbar.visible);
  EXPECT_EQ(toolbar.dock, 1);
}

TEST(Registration, CloseLeavesAToolbarTheUserDeletedAlone) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  // The user deletes the toolbar, as the spreadsheet lets them.
  XLOPER name{};
  // XLOPER strings are counted: the first byte holds the length, 7 for Norvane.
  std::string counted = std::string(1, 7) + "Norvane";
  name.xltype = xltypeStr;
  name.val.str = counted.data();
  LPXLOPER args[] = {&name};
  XLOPER result{};
  ASSERT_EQ(session.host().dispatch(xlfDeleteToolbar, &result, 1, args), xlretSuccess);
  ASSERT_EQ(CountToolbars(session.host(), "Norvane"), 0);
  // Closing must still remove the menu and names without failing on the missing toolbar, and
  // without showing a message box.
  ASSERT_TRUE(session.host().closeAddIn(addintest::AddinPath()).ok);
  EXPECT_EQ(CountMenus(session.host(), "&Norvane"), 0);
  EXPECT_EQ(session.host().findName("fExecQuery"), nullptr);
  EXPECT_TRUE(session.ui().messageBoxes().empty());
}

// The host asks the add-in to register a command it does not know yet; it
// answers the add-in's xlGetName with the add-in's path, as during its call.
struct OnDemandHost {
  sheet::SheetHost* host;
  std::string path;
  // xlGetName is answered with the counted path. xlFree succeeds without doing anything because
  // the string belongs to this struct. Every other call goes to the session's host.
  static int Dispatch(void* context, int xlfn, LPXLOPER result, int count, LPXLOPER args[]) {
    auto* self = static_cast<OnDemandHost*>(context);
    if (xlfn == xlGetName) {
      result->xltype = xltypeStr;
      result->val.str = self->path.data();
      return xlretSuccess;
    }
    if (xlfn == xlFree) return xlretSuccess;
    return self->host->dispatch(xlfn, result, count, args);
  }
};

// Plain forwarding, installed again at the end so that later calls reach the host directly.
int HostDispatch(void* context, int xlfn, LPXLOPER result, int count, LPXLOPER args[]) {
  return static_cast<sheet::SheetHost*>(context)->dispatch(xlfn, result, count, args);
}

TEST(Registration, RegisterOnDemandAndManagerName) {
  testsupport::TempHome home;
  SheetSession session;
  ASSERT_TRUE(session.open());
  const auto module = platform::GetModuleHandle(addintest::AddinPath().string());
  ASSERT_NE(module, nullptr);
  const auto autoRegister = platform::GetProc<LPXLOPER (*)(LPXLOPER)>(module, "xlAutoRegister");
  const auto managerInfo = platform::GetProc<LPXLOPER (*)(LPXLOPER)>(module, "xlAddInManagerInfo");
  ASSERT_NE(autoRegister, nullptr);
  ASSERT_NE(managerInfo, nullptr);
  OnDemandHost onDemand{&session.host(), std::string(1, '\0') + addintest::AddinPath().string()};
  // The placeholder first byte becomes the path's length, making it a counted string like the ones
  // the host returns.
  onDemand.path[0] = static_cast<char>(onDemand.path.size() - 1);
  // From here on the add-in's calls into the host go through OnDemandHost::Dispatch.
  XlcallSetHost(&OnDemandHost::Dispatch, &onDemand);

  struct Case {
    std::string name;
    const char* registers;  // the command registered, or null
  };
  // Names match regardless of case but only as whole names: the prefix fExec and the longer
  // fExecQueryX are refused. fExportData is refused because it is not a registered command.
  for (const Case& c : {Case{"fexecquery", "fExecQuery"}, Case{"OPTIONSDLG", "OptionsDlg"}, Case{"fExec", nullptr},
                        Case{"fExecQueryX", nullptr}, Case{"fExportData", nullptr}}) {
    std::string counted = std::string(1, static_cast<char>(c.name.size())) + c.name;
    XLOPER name{};
    name.xltype = xltypeStr;
    name.val.str = counted.data();
    const std::size_t before = session.host().registrations().size();
    const XLOPER* result = autoRegister(&name);
    // A registration is added only when a name matches. A refused name yields #VALUE and adds
    // nothing.
    EXPECT_EQ(session.host().registrations().size(), before + (c.registers ? 1 : 0)) << c.name;
    if (c.registers) {
      EXPECT_EQ(result->xltype, xltypeNum) << c.name;
      EXPECT_NE(session.host().findName(c.registers), nullptr) << c.name;
    } else {
      EXPECT_EQ(result->xltype, xltypeErr) << c.name;
      EXPECT_EQ(result->val.err, xlerrValue) << c.name;
    }
  }

  // Action 1 returns the counted name shown in the add-in manager; any other action, here 2,
  // returns #VALUE.
  for (const int action : {1, 2}) {
    XLOPER value{};
    value.xltype = xltypeNum;
    value.val.num = action;
    const XLOPER* info = managerInfo(&value);
    if (action == 1) {
      ASSERT_EQ(info->xltype, xltypeStr);
      EXPECT_EQ(std::string(info->val.str + 1, static_cast<unsigned char>(info->val.str[0])), "Norvane");
    } else {
      EXPECT_EQ(info->xltype, xltypeErr);
      EXPECT_EQ(info->val.err, xlerrValue);
    }
  }
  XlcallSetHost(&HostDispatch, &session.host());
}

}  // namespace
