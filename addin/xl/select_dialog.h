// The query selection dialog "SelectDlg": the folders and drives to move
// through, and one description per query file of the current folder.
#pragma once

#include <string>

namespace addin::xl {

// Control ids of "SelectDlg".
inline constexpr int kSelectFolderText = 1004;
inline constexpr int kSelectFolders = 1005;
inline constexpr int kSelectDescriptions = 1006;
inline constexpr int kSelectFiles = 1008;
inline constexpr int kSelectDrives = 4000;

// Shows the dialog; the chosen query file's path, or empty when the user
// cancelled.
std::string SelectQueryFile();

}  // namespace addin::xl
