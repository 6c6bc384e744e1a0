// The add-in's commands, each returning TRUE (1) or FALSE (0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/parameters.h"

namespace addin::xl {

int32_t ExecQuery();
int32_t ExportData();
int32_t Options();
int32_t ShowTwoParam(char* statement);
// The parameter prompt over a statement: the values put into it, and each
// slot with the value given; false when the person cancelled.
bool AskParameters(std::string& statement, std::vector<ParameterSlot>& answered);
// The given values put into the statement when they answer every parameter
// (by name), else the prompt as above; `values` becomes the slots answered.
bool AnswerParameters(std::string& statement, std::vector<ParameterSlot>& values);
int32_t RefreshQueries();
int32_t Compose();
int32_t WizardHelp();
int32_t WriteHelp();
int32_t ShowAbout();

// Process detach: the help program told to quit, the engine released.
void ReleaseOnUnload();

}  // namespace addin::xl
