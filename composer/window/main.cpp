// nvquery: the query composer. Starts once per data root, shows frmRequest
// and ends when it closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "composer/resources.h"
#include "composer/session.h"
#include "catalog_rules.h"
#include "cli/program.h"
#include "host_catalog.h"
#include "platform/module.h"
#include "platform/qt_ui.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "request_window.h"
#include "settings/query_files.h"
#include "settings/settings.h"
#include "single_copy.h"

namespace {

constexpr uint32_t kAlreadyRunning = 1502;
constexpr const char* kWindowClass = "NvQueryRequest";

// A second copy brings the first one's window forward, found by the title
// it shows for the query it has open.
void BringFirstCopyForward() {
  const std::string name = nvquery::CutAndTrim(settings::Read(settings::Key::QdxName));
  const std::string title = composer::WindowCaption(name);
  if (platform::HWND first = platform::FindWindow(nullptr, title.c_str())) {
    platform::ShowWindow(first, platform::SW_SHOW);
    platform::SetForegroundWindow(first);
    platform::SetFocus(first);
  }
}

// The folders of the settings; where a copy built from source has none set,
// help comes from the help folder beside the programs and queries go to the
// query folder of the data root.
composer::Directories DirectoriesOfThisCopy() {
  composer::Directories directories = composer::Directories::FromSettings();
  std::error_code error;
  const std::filesystem::path help = platform::ExecutableFolder().parent_path() / "help";
  if (directories.help.empty() && std::filesystem::is_directory(help, error)) directories.help = help.string();
  if (directories.query.empty()) directories.query = settings::QueryFolder().string();
  return directories;
}

}  // namespace

int RunComposer(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::InstallQtUi();
  // Batch and test runs without a person: messages go to stderr and are
  // answered with their first button, as dialogs run headless.
  platform::ConsoleUiProvider console;
  if (const char* dialogs = std::getenv("NORVANE_DIALOGS"); dialogs && std::strcmp(dialogs, "headless") == 0) {
    platform::SetUiProvider(&console);
  }

  composer::StringTable strings;
  if (!strings.load()) {
    platform::MessageBox(nullptr, "Cannot find nationalization resources\nApplication will stop !",
                         composer::kProductTitle, platform::MB_OK | platform::MB_ICONSTOP);
    return 1;
  }
  composer::Messages messages(strings);
  composer::ComposerSession session(messages, DirectoriesOfThisCopy());
  session.toHelpDirectory();

  nvquery::SingleCopyLock lock;
  if (!lock.acquire()) {
    messages.warning(kAlreadyRunning);
    BringFirstCopyForward();
    return 0;
  }
  settings::Write(settings::Key::QdxName, "");

  nvquery::RequestWindow window(strings, messages, session, nvquery::LinkedCatalog());
  window.setWindowHandle(platform::RegisterWidgetWindow(&window, kWindowClass, nullptr));
  window.show();
  return app.exec();
}

int main(int argc, char** argv) {
  CLI::App app{"Opens the Norvane query composer: build a host query page by page and save it as a query file "
               "(.QDX) in the folder of the QdxPath setting of NVD.INI.",
               "nvquery"};
  app.footer(
      "One composer runs per data root (NORVANE_HOME); starting a second one brings the first one's window "
      "forward. With NORVANE_DIALOGS=headless messages are written to stderr and answered with their first "
      "button.");
  return cli::Run(app, argc, argv, [&] { return RunComposer(argc, argv); });
}
