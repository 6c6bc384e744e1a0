// The steps that belong to this product: the two installation options, the
// settings file entries the other programs read, and the check of the
// router's APPC interface before the transfer interface is updated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "installer/toolkit.h"

namespace installer {

// Setup list sections of the two options.
inline constexpr const char* kFullSection = "FilesDev";
inline constexpr const char* kBasicSection = "FilesRt";
// The transfer interface files for router check result N are in section
// "XFer<N>" (N from 1 to 4).
std::string TransferInterfaceSection(int kind);

// The router's installation key and the maker its ProductProvider names.
inline constexpr const char* kRouterKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";
inline constexpr const char* kRouterMaker = "Velmora";

struct ProductFolders {
  std::filesystem::path appPath;   // folder of the query composer program
  std::filesystem::path helpPath;  // folder of the help files
  std::filesystem::path qdxPath;   // query files folder
};

// Writes userlib, ConvOptions, AppPath, HelpPath and QdxPath in this order
// into NVD.INI, each as a logged action. False when one cannot be written.
bool WriteProductSettings(const ProductFolders& folders, ActionLog* log);

// Reads the version text of the router's APPC interface library and
// classifies it. The result: -1 key not opened, -2 no ProductProvider,
// -3 no version information, -4 an internal error, 1 to 4 the kind found.
// `wait` keeps the windows responsive during the pause before the check.
int16_t CheckRouter(const std::function<void(int milliseconds)>& wait);
// The steps after the version was read, for a version text as
// "major.minor.build.revision".
int16_t ClassifyRouterVersion(std::string versionText, bool windows95);
// Where the APPC interface library is looked for: the system folder, else
// the module path the router registered.
std::filesystem::path RouterAppcLibrary();
// The message of a negative result (strings 3210 to 3213).
int RouterCheckMessage(int16_t result);

}  // namespace installer
