// The parameter prompt: the dialog PARAMTWODLG ("Parameter Entry") asks for
// one value per placeholder, six rows at a time with a scroll bar over
// more, and the values are put into the caller's text.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "platform/resource.h"

namespace nvdxl32 {

// Control ids of PARAMTWODLG.
inline constexpr int kFirstLabelId = 1002;
inline constexpr int kFirstEditId = 1008;
inline constexpr int kScrollBarId = 1050;
inline constexpr int kExecuteId = 1;
inline constexpr int kCancelId = 2;
inline constexpr int kRowsShown = 6;
inline constexpr const char* kPromptTemplate = "PARAMTWODLG";

// The template, a resource of the module.
extern const platform::DialogTemplate kParamTwoDialog;

int32_t EnterParam(char* text);
int32_t EnterParamEx(char* text, const char* title, const char* delimiters);
intptr_t ParamTwoMsgProc(platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);

}  // namespace nvdxl32
