// XlRes32's dialog templates, in dialog units (MS Sans Serif 8). The add-in
// addresses the controls by these ids; the layouts are this module's own.
#include <cstdint>

#include "platform/resource.h"

namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;
using platform::kHidden;
using platform::WS_GROUP;
using platform::WS_TABSTOP;
using platform::WS_VSCROLL;
using K = ControlKind;

// kTab is for controls reached by Tab inside a group that an earlier control has already started.
constexpr uint32_t kTab = WS_TABSTOP;
// kFirst starts a new dialog group and is a tab stop. In each radio group only the first button
// has it and the rest have 0, so Tab jumps between groups and the arrow keys move within one. In
// kOptions, for example, 1017 starts the time-format group and 1018 to 1023 follow it. Group boxes
// carry WS_GROUP alone because they are not tab stops. Controls with id -1 are labels that the
// add-in never addresses.
constexpr uint32_t kFirst = WS_TABSTOP | WS_GROUP;

// Query selection: descriptions on the left, folders and drives on the
// right, the system the query runs on below them (the query's own when it
// is chosen); the file-name and drive lists are working lists nobody sees.
constexpr DialogControl kSelect[] = {
    {-1, K::Static, {7, 7, 50, 9}, "Query folder:"},
    {1004, K::Static, {58, 7, 215, 9}, ""},
    {-1, K::Static, {7, 21, 180, 9}, "&Queries:"},
    {1006, K::ListBox, {7, 31, 180, 128}, "", kFirst | WS_VSCROLL},
    {-1, K::Static, {194, 21, 79, 9}, "&Folders and drives:"},
    {1005, K::ListBox, {194, 31, 79, 82}, "", kFirst | WS_VSCROLL},
    {1008, K::ListBox, {0, 0, 10, 10}, "", kHidden},
    {4000, K::ListBox, {0, 0, 10, 10}, "", kHidden},
    {-1, K::Static, {194, 117, 79, 9}, "&System to run on:"},
    {1060, K::Edit, {194, 127, 79, 12}, "", kFirst | platform::ES_UPPERCASE | platform::ES_AUTOHSCROLL},
    {1, K::DefPushButton, {194, 145, 38, 14}, "OK", kFirst},
    {2, K::PushButton, {235, 145, 38, 14}, "Cancel", kTab},
};

// Conversion options: one check box, four groups of radio buttons; below
// them how results are placed.
constexpr DialogControl kOptions[] = {
    {1015, K::CheckBox, {9, 7, 200, 10}, "&Ignore decimal data errors", kFirst},
    {-1, K::GroupBox, {7, 22, 66, 125}, "Time format", WS_GROUP},
    {1017, K::RadioButton, {13, 33, 56, 10}, "USA", kFirst},
    {1018, K::RadioButton, {13, 44, 56, 10}, "ISO", 0},
    {1019, K::RadioButton, {13, 55, 56, 10}, "EUR", 0},
    {1020, K::RadioButton, {13, 66, 56, 10}, "JIS", 0},
    {1021, K::RadioButton, {13, 77, 56, 10}, "HMS", 0},
    {1022, K::RadioButton, {13, 88, 56, 10}, "DDS", 0},
    {1023, K::RadioButton, {13, 99, 56, 10}, "DFT", 0},
    {-1, K::GroupBox, {79, 22, 74, 125}, "Time separator", WS_GROUP},
    {1024, K::RadioButton, {85, 33, 64, 10}, ": colon", kFirst},
    {1026, K::RadioButton, {85, 44, 64, 10}, ". period", 0},
    {1027, K::RadioButton, {85, 55, 64, 10}, ", comma", 0},
    {1028, K::RadioButton, {85, 66, 64, 10}, "blank", 0},
    {1029, K::RadioButton, {85, 77, 64, 10}, "none (NUL)", 0},
    {1030, K::RadioButton, {85, 88, 64, 10}, "DFT", 0},
    {-1, K::GroupBox, {159, 22, 66, 125}, "Date format", WS_GROUP},
    {1032, K::RadioButton, {165, 33, 56, 10}, "USA", kFirst},
    {1033, K::RadioButton, {165, 44, 56, 10}, "ISO", 0},
    {1034, K::RadioButton, {165, 55, 56, 10}, "EUR", 0},
    {1035, K::RadioButton, {165, 66, 56, 10}, "JIS", 0},
    {1036, K::RadioButton, {165, 77, 56, 10}, "MDY", 0},
    {1037, K::RadioButton, {165, 88, 56, 10}, "DMY", 0},
    {1038, K::RadioButton, {165, 99, 56, 10}, "YMD", 0},
    {1039, K::RadioButton, {165, 110, 56, 10}, "JUL", 0},
    {1040, K::RadioButton, {165, 121, 56, 10}, "DDS", 0},
    {1041, K::RadioButton, {165, 132, 56, 10}, "DFT", 0},
    {-1, K::GroupBox, {231, 22, 74, 125}, "Date separator", WS_GROUP},
    {1043, K::RadioButton, {237, 33, 64, 10}, "/ slash", kFirst},
    {1044, K::RadioButton, {237, 44, 64, 10}, "- hyphen", 0},
    {1045, K::RadioButton, {237, 55, 64, 10}, ". period", 0},
    {1046, K::RadioButton, {237, 66, 64, 10}, ", comma", 0},
    {1047, K::RadioButton, {237, 77, 64, 10}, "blank", 0},
    {1048, K::RadioButton, {237, 88, 64, 10}, "none (NUL)", 0},
    {1049, K::RadioButton, {237, 99, 64, 10}, "DFT", 0},
    {-1, K::GroupBox, {7, 152, 298, 38}, "Placing results", WS_GROUP},
    {1051, K::CheckBox, {13, 163, 140, 10}, "&Trim trailing blanks", kFirst},
    {1052, K::CheckBox, {13, 175, 140, 10}, "&Null values as empty cells", kTab},
    {1053, K::CheckBox, {159, 163, 140, 10}, "&Dates and times as date cells", kTab},
    {1054, K::CheckBox, {159, 175, 140, 10}, "Numbers with their &decimals", kTab},
    {1, K::DefPushButton, {213, 197, 44, 14}, "OK", kFirst},
    {2, K::PushButton, {261, 197, 44, 14}, "Cancel", kTab},
};

// The host target of an export.
constexpr DialogControl kExport[] = {
    {-1, K::Static, {7, 9, 60, 9}, "&System:"},
    {1009, K::Edit, {70, 7, 60, 12}, "", kFirst | platform::ES_UPPERCASE | platform::ES_AUTOHSCROLL},
    {-1, K::Static, {7, 25, 60, 9}, "&Library:"},
    {1010, K::Edit, {70, 23, 60, 12}, "", kTab | platform::ES_UPPERCASE | platform::ES_AUTOHSCROLL},
    {-1, K::Static, {7, 41, 60, 9}, "&File:"},
    {1011, K::Edit, {70, 39, 60, 12}, "", kTab | platform::ES_UPPERCASE | platform::ES_AUTOHSCROLL},
    {-1, K::Static, {7, 57, 60, 9}, "&Member:"},
    {1012, K::Edit, {70, 55, 60, 12}, "", kTab | platform::ES_UPPERCASE | platform::ES_AUTOHSCROLL},
    {1015, K::CheckBox, {70, 72, 150, 10}, "&Create the member", kTab},
    {-1, K::Static, {7, 89, 60, 9}, "Member &text:"},
    {1014, K::Edit, {70, 87, 173, 12}, "", kTab | platform::ES_AUTOHSCROLL},
    {1, K::DefPushButton, {151, 110, 44, 14}, "OK", kFirst},
    {2, K::PushButton, {199, 110, 44, 14}, "Cancel", kTab},
};

// Parameter values: six visible rows and a scroll bar for more.
constexpr DialogControl kParameters[] = {
    {-1, K::Static, {7, 7, 230, 9}, "Enter a value for each parameter of the query:"},
    {1002, K::Static, {7, 24, 96, 9}, ""},
    {1008, K::Edit, {106, 22, 120, 12}, "", kFirst | platform::ES_AUTOHSCROLL},
    {1003, K::Static, {7, 40, 96, 9}, ""},
    {1009, K::Edit, {106, 38, 120, 12}, "", kTab | platform::ES_AUTOHSCROLL},
    {1004, K::Static, {7, 56, 96, 9}, ""},
    {1010, K::Edit, {106, 54, 120, 12}, "", kTab | platform::ES_AUTOHSCROLL},
    {1005, K::Static, {7, 72, 96, 9}, ""},
    {1011, K::Edit, {106, 70, 120, 12}, "", kTab | platform::ES_AUTOHSCROLL},
    {1006, K::Static, {7, 88, 96, 9}, ""},
    {1012, K::Edit, {106, 86, 120, 12}, "", kTab | platform::ES_AUTOHSCROLL},
    {1007, K::Static, {7, 104, 96, 9}, ""},
    {1013, K::Edit, {106, 102, 120, 12}, "", kTab | platform::ES_AUTOHSCROLL},
    {1050, K::VScrollBar, {230, 22, 10, 92}, ""},
    {1, K::DefPushButton, {148, 124, 44, 14}, "OK", kFirst},
    {2, K::PushButton, {196, 124, 44, 14}, "Cancel", kTab},
};

// The labels span x 7 to 213 in a dialog 220 units wide and are centred with SS_CENTER. The single
// OK button is centred too: 88 plus half its width of 44 gives 110, which is 220 / 2. With only id
// 1 and no Cancel, the dialog closes only through OK or the system menu.
constexpr DialogControl kAbout[] = {
    {-1, K::Static, {7, 9, 206, 10}, "Norvane for spreadsheets", platform::SS_CENTER},
    {-1, K::Static, {7, 24, 206, 9}, "Version 1.0", platform::SS_CENTER},
    {-1, K::Static, {7, 40, 206, 20}, "Runs saved host queries into the active sheet and sends ranges back to host file members.",
     platform::SS_CENTER},
    {1, K::DefPushButton, {88, 68, 44, 14}, "OK", kFirst},
};

// CountOf takes N from the array reference itself, so each template's control count always follows
// its array. Because it is constexpr, the count is fixed at compile time; for example,
// CountOf(kAbout) is 4.
template <std::size_t N>
constexpr uint32_t CountOf(const DialogControl (&)[N]) {
  // Returns the deduced length converted to the uint32_t type of the template's count field.
  return N;
}

// Each entry gives the name, caption, font, point size, rectangle {x, y, width, height} in dialog
// units, window style, controls and their count. The sizes leave a 7-unit margin: in SelectDlg,
// Cancel ends at 235 + 38 = 273 and 273 + 7 = 280, and OK ends at 145 + 14 = 159 and 159 + 7 =
// 166. The test finds templates by name, not by position, so "PARAMTWODLG" must keep its exact
// spelling in capitals. All five share one modal popup style with a caption and a system menu.
constexpr DialogTemplate kTemplates[] = {
    {"SelectDlg", "Run Query", "MS Sans Serif", 8, {20, 20, 280, 166}, platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME, kSelect, CountOf(kSelect)},
    {"OptionsDlg", "Conversion Options", "MS Sans Serif", 8, {20, 20, 312, 218}, platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME, kOptions, CountOf(kOptions)},
    {"ExportDlg", "Send to Host", "MS Sans Serif", 8, {20, 20, 250, 131}, platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME, kExport, CountOf(kExport)},
    {"PARAMTWODLG", "Query Parameters", "MS Sans Serif", 8, {20, 20, 247, 145}, platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME, kParameters, CountOf(kParameters)},
    {"AboutDlg", "About Norvane", "MS Sans Serif", 8, {20, 20, 220, 89}, platform::WS_POPUP | platform::WS_CAPTION | platform::WS_SYSMENU | platform::DS_MODALFRAME, kAbout, CountOf(kAbout)},
};

}  // namespace

// The test reaches this table through the module's export NvDialogTemplates, which returns the
// array and writes its count through the pointer. Each template must then pass
// platform::CheckDialogTemplate.
NV_DIALOG_TEMPLATES(kTemplates)
