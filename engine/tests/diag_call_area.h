// A caller's side of one EHNTF_STF call for the tests that run calls
// through the trace and diagnostics hooks: the buffer and the output
// variables the arguments point to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "api/ehntf.h"

namespace diag {

struct CallArea {
  uint8_t buffer[4096] = {};
  uint32_t convId = 0;
  uint8_t* returned = nullptr;
  int32_t length = 0;
  int32_t second = 0;

  // The call's arguments, with the request copied to the buffer's start.
  TfCall Call(uint8_t function, const std::string& request, const char* system) {
    std::copy(request.begin(), request.end(), buffer);
    TfCall call;
    call.lpdwRtrConvId = &convId;
    call.bFunction = function;
    call.lpachBufferAddress = buffer;
    call.nBufferLength = sizeof buffer;
    call.nRequestLength = static_cast<int32_t>(request.size());
    call.lpachSystemAddress = system;
    call.lplpachReturnAddress = &returned;
    call.lpnReturnLength = &length;
    call.lpnReturnCodeSecond = &second;
    return call;
  }
};

}  // namespace diag
