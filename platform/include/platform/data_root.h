// The data root stands in for the Windows folder and the user's profile: the
// registry file, NVD.INI, router.ini and credentials live there.
#pragma once

#include <filesystem>

namespace platform {

// NORVANE_HOME, else ~/.local/share/norvane; created on first use.
std::filesystem::path DataRoot();

// The Windows folder and the system folder, both under the data root
// ("windows" and "windows/system"), created on first use.
std::filesystem::path WindowsDirectory();
std::filesystem::path SystemDirectory();

}  // namespace platform
