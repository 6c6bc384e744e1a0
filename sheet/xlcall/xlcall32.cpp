// "XLCALL32.DLL": forwards the add-ins' calls to the host that installed itself.
#include "xlcall32_host.h"

#include <cstdarg>

#define XLCALL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Installed by the host before it loads any add-in, on the one thread that
// runs the add-ins, so no lock is needed.
XlHostDispatch hostDispatch = nullptr;
void* hostContext = nullptr;

int Forward(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]) {
  if (hostDispatch == nullptr) return xlretFailed;
  if (count < 0 || count > xlMaxArguments) return xlretInvCount;
  for (int i = 0; i < count; ++i)
    if (opers == nullptr || opers[i] == nullptr) return xlretInvXloper;
  return hostDispatch(hostContext, xlfn, operRes, count, opers);
}

}  // namespace

XLCALL_EXPORT void XlcallSetHost(XlHostDispatch dispatch, void* context) {
  hostDispatch = dispatch;
  hostContext = dispatch ? context : nullptr;
}

XLCALL_EXPORT int Excel4v(int xlfn, LPXLOPER operRes, int count, LPXLOPER opers[]) {
  return Forward(xlfn, operRes, count, opers);
}

XLCALL_EXPORT int Excel4(int xlfn, LPXLOPER operRes, int count, ...) {
  if (hostDispatch == nullptr) return xlretFailed;
  if (count < 0 || count > xlMaxArguments) return xlretInvCount;
  LPXLOPER opers[xlMaxArguments] = {};
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) opers[i] = va_arg(args, LPXLOPER);
  va_end(args);
  return Forward(xlfn, operRes, count, opers);
}
