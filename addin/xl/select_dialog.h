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
inline constexpr int kSelectSystem = 1060;  // the system to run on

struct ChosenQuery {
  std::string path;    // empty when the user cancelled
  std::string system;  // as the box held it at OK (the query's own unless changed; ANSI)
};

// Shows the dialog; the chosen query file and the system to run it on.
ChosenQuery SelectQueryFile();

}  // namespace addin::xl
