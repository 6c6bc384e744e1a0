// nvcodepage: shows or sets the workstation's code pages for the data root
// (NORVANE_HOME), the registry values every program converts by:
// HKLM SYSTEM\CurrentControlSet\Control\Nls\CodePage, OEMCP and ACP.
//
//   nvcodepage                      the pages in use
//   nvcodepage --oem 852 --ansi 1250
#include <cstdio>
#include <string>

#include "cli/program.h"
#include "platform/codepage.h"
#include "platform/data_root.h"

namespace {

// Whether the number is a workstation page of that side: an IBM PC page
// (OEM) or a Windows page (ANSI) that has a table.
bool IsPageOfSide(int number, bool windows) {
  const platform::CodePage* page = platform::CodePage::Find(number);
  return page && !page->ebcdic() && (number >= 1250) == windows;
}

// The pages of that side, for help and errors: "437, 850, 852".
std::string PagesOfSide(bool windows) {
  std::string list;
  for (int number : platform::CodePage::Known()) {
    if (IsPageOfSide(number, windows)) list += (list.empty() ? "" : ", ") + std::to_string(number);
  }
  return list;
}

// A CLI11 check: empty when the text names a page of that side.
std::string CheckPage(const std::string& text, bool windows) {
  for (int number : platform::CodePage::Known()) {
    if (text == std::to_string(number) && IsPageOfSide(number, windows)) return {};
  }
  return text + " is not " + (windows ? "an ANSI" : "an OEM") + " code page this workstation has; choose one of " +
         PagesOfSide(windows);
}

int Show() {
  std::printf("OEM code page %d, ANSI code page %d (data root %s)\n", platform::OemCodePage().number(),
              platform::AnsiCodePage().number(), platform::DataRoot().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Shows or sets the workstation's code pages for the data root (NORVANE_HOME): the OEM code page "
               "(the router's \"ASCII\", in which cells travel) and the ANSI code page (statements, names, "
               "messages). Without options it shows the pages in use.",
               "nvcodepage"};
  std::string oem, ansi;
  app.add_option("--oem", oem, "the OEM code page: " + PagesOfSide(false) + " (default 850)")
      ->check([](const std::string& t) { return CheckPage(t, false); });
  app.add_option("--ansi", ansi, "the ANSI code page: " + PagesOfSide(true) + " (default 1252)")
      ->check([](const std::string& t) { return CheckPage(t, true); });

  return cli::Run(app, argc, argv, [&] {
    if (oem.empty() && ansi.empty()) return Show();
    const int oemPage = oem.empty() ? platform::OemCodePage().number() : std::stoi(oem);
    const int ansiPage = ansi.empty() ? platform::AnsiCodePage().number() : std::stoi(ansi);
    if (!platform::SetWorkstationCodePages(oemPage, ansiPage))
      throw cli::Failure("cannot write the code pages into the registry of " + platform::DataRoot().string());
    return Show();
  });
}
