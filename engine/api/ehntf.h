// The exported entry of the transfer engine and the shape callers bind it
// by. Modules are 64-bit here, so pointers are pointer-sized; every other
// argument keeps its 32-bit width, and byte arguments travel in the low
// byte of a 32-bit value.
#pragma once

#include <cstdint>

#include "api/tf_codes.h"
#include "platform/ui.h"

// Called while the engine waits for the host; may call EHNTF_STF again.
using TfProgressCallback = void (*)();

using EHNTF_STF_PROC = uint32_t (*)(platform::HWND hWindowHandle, TfProgressCallback lpProcCallBack,
                                    uint32_t* lpdwRtrConvId, uint32_t bFunction,
                                    uint8_t* lpachBufferAddress, int32_t nBufferLength,
                                    int32_t nRequestLength, const char* lpachSystemAddress,
                                    uint32_t bConversion, uint8_t** lplpachReturnAddress,
                                    int32_t* lpnReturnLength, int32_t* lpnReturnCodeSecond);
using Q32TF_CLEANUP_PROC = void (*)();

// The twelve arguments of one call, as the dispatcher hands them to a
// stream.
struct TfCall {
  platform::HWND hWindowHandle = nullptr;
  TfProgressCallback lpProcCallBack = nullptr;
  uint32_t* lpdwRtrConvId = nullptr;
  uint8_t bFunction = 0;
  uint8_t* lpachBufferAddress = nullptr;
  int32_t nBufferLength = 0;
  int32_t nRequestLength = 0;
  const char* lpachSystemAddress = nullptr;
  uint8_t bConversion = 0;
  uint8_t** lplpachReturnAddress = nullptr;
  int32_t* lpnReturnLength = nullptr;
  int32_t* lpnReturnCodeSecond = nullptr;
};
