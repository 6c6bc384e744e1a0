// The add-in's commands, each returning TRUE (1) or FALSE (0).
#pragma once

#include <cstdint>

namespace addin::xl {

int32_t ExecQuery();
int32_t ExportData();
int32_t Options();
int32_t ShowTwoParam(char* statement);
int32_t Compose();
int32_t WizardHelp();
int32_t WriteHelp();
int32_t ShowAbout();

// Process detach: the help program told to quit, the engine released.
void ReleaseOnUnload();

}  // namespace addin::xl
