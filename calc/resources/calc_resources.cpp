// nvcalc-resources OUTDIR: writes the Calc extension's texts and dialogs
// from the add-in's localisation library XlRes32, so that the menu, the
// toolbar, the messages and the dialogs in Calc say what the add-in says in
// the sheet window. Run at build time; nothing of it is written by hand.
//
//   OUTDIR/Addons.xcu          the "Norvane" menu and toolbar
//   OUTDIR/CalcWindowState.xcu the toolbar's name and place
//   OUTDIR/strings.json        every numbered string the extension shows
//   OUTDIR/dialogs/NAME.json   one file per dialog template
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/resource.h"

namespace {

namespace fs = std::filesystem;
using calc::JsonText;

// Numbers of XlRes32 the extension shows: messages, menu rows, tools, and
// the add-in's own checks.
constexpr uint32_t kStringRanges[][2] = {{1, 9}, {22, 29}, {100, 127}, {200, 200}, {210, 229}};

// Each name is looked up as a dialog template in XlRes32 and written to dialogs/NAME.json under
// the same name; a name the library lacks ends the program with exit code 1.
constexpr const char* kDialogs[] = {"SelectDlg", "OptionsDlg", "ExportDlg", "PARAMTWODLG", "AboutDlg"};

// The service that carries out every command of the menu and the toolbar.
constexpr std::string_view kService = "service:org.norvane.calc.Commands?";

// AddonsXcu names each row's node by its position in kMenu, m01 for the first, so the array's
// order is the menu's order.
struct MenuRow {
  const char* command;  // the argument of the service URL; empty: a separator
  // The XlRes32 string number of the label; a separator's number is still loaded, but its text is
  // never written.
  uint32_t title;
};
// The add-in's menu rows, with sending a range after running a query.
constexpr MenuRow kMenu[] = {{"Compose", 112}, {"RunQuery", 102}, {"SendRange", 114}, {"", 104},
                             {"Options", 106}, {"Help", 108},     {"About", 110}};
struct Tool {
  const char* command;
  uint32_t title;  // the tool tip
};
// Unlike menu rows, these titles are written without OfficeLabel, so an ampersand in a tool tip
// stays an ampersand.
constexpr Tool kTools[] = {{"Compose", 121}, {"RunQuery", 123}, {"Options", 127}};

// A null text is treated as empty, so a dialog or control without text still yields a JSON string.
std::string Utf8(const char* ansi) { return platform::AnsiToUtf8(ansi ? ansi : ""); }

// Escapes the four characters that would break the element text Prop writes; apostrophes pass
// unchanged. Example: a<b & "c" becomes a&lt;b &amp; &quot;c&quot;.
std::string Xml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The office marks a mnemonic with "~" where Windows texts use "&".
std::string OfficeLabel(std::string_view text) {
  // A doubled "&&" stands for a literal ampersand and is kept as one "&"; any other "&", even one
  // at the very end, becomes "~". Example: "Save && E&xit" becomes "Save & E~xit".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else {
      out += text[i] == '&' ? '~' : text[i];
    }
  }
  return out;
}

const char* KindName(platform::ControlKind kind) {
  using K = platform::ControlKind;
  switch (kind) {
    case K::Static: return "Static";
    case K::Edit: return "Edit";
    case K::PushButton: return "PushButton";
    case K::DefPushButton: return "DefPushButton";
    case K::CheckBox: return "CheckBox";
    case K::RadioButton: return "RadioButton";
    case K::GroupBox: return "GroupBox";
    case K::ListBox: return "ListBox";
    case K::ComboBox: return "ComboBox";
    case K::VScrollBar: return "VScrollBar";
    case K::HScrollBar: return "HScrollBar";
    case K::Picture: return "Picture";
  }
  return "Static";
}

// Writes the rectangle as a JSON array in the order x, y, cx, cy, e.g. [7, 7, 50, 14].
std::string Rect(const platform::DialogRect& r) {
  return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.cx) + ", " +
         std::to_string(r.cy) + "]";
}

// Binary mode keeps the "\n" line ends as they are, and trunc replaces an earlier file. The result
// is false when the file could not be opened or a write failed, since either leaves the stream
// failed through flush.
bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string DialogJson(const platform::DialogTemplate& dialog) {
  std::string out = "{\n  \"name\": " + JsonText(dialog.name) + ",\n  \"caption\": " + JsonText(Utf8(dialog.caption)) +
                    ",\n  \"rect\": " + Rect(dialog.rect) + ",\n  \"controls\": [\n";
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const platform::DialogControl& c = dialog.controls[i];
    // center is true only when the alignment bits equal SS_CENTER exactly; each of the other flags
    // tests a single bit.
    out += "    {\"id\": " + std::to_string(c.id) + ", \"kind\": \"" + KindName(c.kind) + "\", \"rect\": " +
           Rect(c.rect) + ", \"text\": " + JsonText(OfficeLabel(Utf8(c.text))) +
           ", \"hidden\": " + ((c.style & platform::kHidden) ? "true" : "false") +
           ", \"group\": " + ((c.style & platform::WS_GROUP) ? "true" : "false") +
           ", \"center\": " + (((c.style & platform::SS_ALIGNMASK) == platform::SS_CENTER) ? "true" : "false") +
           ", \"uppercase\": " + ((c.style & platform::ES_UPPERCASE) ? "true" : "false") + "}";
    // A comma after every control but the last keeps the array valid JSON; with no controls the
    // array is empty.
    out += i + 1 < dialog.controlCount ? ",\n" : "\n";
  }
  return out + "  ]\n}\n";
}

// Each range is inclusive at both ends, so at most 66 numbers are asked for; a number whose text
// is empty is left out rather than written as an empty string.
std::string StringsJson(platform::ModuleHandle module) {
  std::string out = "{\n";
  // first puts the separating comma before every entry but the first; if no text is found the
  // result is an empty object.
  bool first = true;
  for (const auto& range : kStringRanges) {
    for (uint32_t id = range[0]; id <= range[1]; ++id) {
      const std::string text = platform::LoadString(module, id);
      if (text.empty()) continue;
      out += std::string(first ? "" : ",\n") + "  \"" + std::to_string(id) + "\": " + JsonText(Utf8(text.c_str()));
      first = false;
    }
  }
  return out + "\n}\n";
}

// Only the value is escaped; every caller passes one of this file's own property names.
std::string Prop(std::string_view name, std::string_view value, int indent) {
  const std::string pad(indent, ' ');
  return pad + "<prop oor:name=\"" + std::string(name) + "\" oor:type=\"xs:string\"><value>" + Xml(value) +
         "</value></prop>\n";
}

constexpr std::string_view kCalcContext = "com.sun.star.sheet.SpreadsheetDocument";

std::string MenuItem(const std::string& node, std::string_view command, const std::string& title, int indent) {
  const std::string pad(indent, ' ');
  std::string out = pad + "<node oor:name=\"" + node + "\" oor:op=\"replace\">\n";
  // A row without a command becomes a separator, which needs only its URL; its title is ignored.
  if (command.empty()) {
    out += Prop("URL", "private:separator", indent + 2);
  } else {
    // The command is appended to the service URL, e.g. RunQuery gives
    // service:org.norvane.calc.Commands?RunQuery.
    out += Prop("URL", std::string(kService) + std::string(command), indent + 2);
    out += Prop("Title", title, indent + 2);
    out += Prop("Target", "_self", indent + 2);
    out += Prop("Context", kCalcContext, indent + 2);
  }
  return out + pad + "</node>\n";
}

std::string Text(platform::ModuleHandle module, uint32_t id) {
  return Utf8(platform::LoadString(module, id).c_str());
}

std::string AddonsXcu(platform::ModuleHandle module) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<oor:component-data xmlns:oor=\"http://openoffice.org/2001/registry\" "
      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" oor:name=\"Addons\" oor:package=\"org.openoffice.Office\">\n"
      " <node oor:name=\"AddonUI\">\n"
      "  <node oor:name=\"OfficeMenuBar\">\n"
      "   <node oor:name=\"org.norvane.calc.menu\" oor:op=\"replace\">\n";
  out += Prop("Title", OfficeLabel(Text(module, 100)), 4);
  out += Prop("Context", kCalcContext, 4);
  out += "    <node oor:name=\"Submenu\">\n";
  int n = 0;
  for (const MenuRow& row : kMenu) {
    char node[8];
    std::snprintf(node, sizeof node, "m%02d", ++n);
    out += MenuItem(node, row.command, OfficeLabel(Text(module, row.title)), 5);
  }
  out += "    </node>\n   </node>\n  </node>\n  <node oor:name=\"OfficeToolBar\">\n"
         "   <node oor:name=\"org.norvane.calc.toolbar\" oor:op=\"replace\">\n";
  // Numbering restarts for the toolbar, whose nodes are t01 to t03 and sit one level shallower
  // than the submenu rows.
  n = 0;
  for (const Tool& tool : kTools) {
    char node[8];
    std::snprintf(node, sizeof node, "t%02d", ++n);
    out += MenuItem(node, tool.command, Text(module, tool.title), 4);
  }
  return out + "   </node>\n  </node>\n </node>\n</oor:component-data>\n";
}

// The toolbar's name and place in Calc: docked at the top, named like the
// add-in's toolbar (string 24) instead of the office's "Add-On 1".
std::string WindowStateXcu(platform::ModuleHandle module) {
  // The node name is "addon_" plus the toolbar node AddonsXcu writes, org.norvane.calc.toolbar;
  // the two names must change together for this state to find the toolbar.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:component-data xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" oor:name=\"CalcWindowState\" "
         "oor:package=\"org.openoffice.Office.UI\">\n"
         " <node oor:name=\"UIElements\">\n  <node oor:name=\"States\">\n"
         "   <node oor:name=\"private:resource/toolbar/addon_org.norvane.calc.toolbar\" oor:op=\"replace\">\n" +
         Prop("UIName", Text(module, 24), 4) +
         "    <prop oor:name=\"Docked\" oor:type=\"xs:boolean\"><value>true</value></prop>\n"
         "    <prop oor:name=\"DockingArea\" oor:type=\"xs:int\"><value>0</value></prop>\n"
         "    <prop oor:name=\"DockPos\" oor:type=\"xs:string\"><value>0,2</value></prop>\n"
         "    <prop oor:name=\"Visible\" oor:type=\"xs:boolean\"><value>true</value></prop>\n"
         "   </node>\n  </node>\n </node>\n</oor:component-data>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) == "--help") {
    std::cout << "usage: nvcalc-resources OUTDIR\n"
                 "Writes the Calc extension's Addons.xcu, CalcWindowState.xcu, strings.json and dialogs/*.json\n"
                 "from XlRes32.\n";
    // Asking for help exits 0; a wrong argument count prints the same usage and exits 2.
    return argc == 2 ? 0 : 2;
  }
  // Every string and dialog is read from this module, so nothing is written when it cannot be
  // loaded.
  const platform::ModuleHandle module = platform::LoadLibrary("XlRes32.dll");
  if (module == nullptr) {
    std::cerr << "nvcalc-resources: XlRes32 cannot be loaded\n";
    return 1;
  }
  const fs::path out = argv[1];
  std::error_code error;
  // Creates OUTDIR and its dialogs folder in one call; an error here is not reported itself, but
  // the writes that follow then fail and that is reported.
  fs::create_directories(out / "dialogs", error);
  // The && chain stops at the first file that cannot be written, so the files after it are not
  // attempted.
  bool written = WriteFile(out / "Addons.xcu", AddonsXcu(module)) &&
                 WriteFile(out / "CalcWindowState.xcu", WindowStateXcu(module)) &&
                 WriteFile(out / "strings.json", StringsJson(module));
  for (const char* name : kDialogs) {
    const platform::DialogTemplate* dialog = platform::FindDialogTemplate(module, name);
    if (dialog == nullptr) {
      std::cerr << "nvcalc-resources: XlRes32 has no dialog " << name << "\n";
      return 1;
    }
    // Once written is false, later dialogs are still looked up, so a missing one still gets its
    // own message, but their files are no longer written.
    written = written && WriteFile(out / "dialogs" / (std::string(name) + ".json"), DialogJson(*dialog));
  }
  if (!written) {
    std::cerr << "nvcalc-resources: cannot write into " << out << "\n";
    return 1;
  }
  return 0;
}
