// The module "Q32TFW.DLL": its two exports and its load and unload work.
#include "api/dispatcher.h"
#include "api/engine_state.h"
#include "links/router_sock.h"
#include "platform/module.h"
#include "platform/version_info.h"

NV_FILE_VERSION_INFO("Norvane", "1.0.0.0");

NV_EXPORT int DllMain(void* /*module*/, uint32_t reason, void* /*reserved*/) {
  if (reason == platform::DLL_PROCESS_ATTACH) {
    // The router interfaces come first, before the load work; binding here
    // rather than in a static constructor also rebinds them when the
    // system kept the module's image across an unload.
    BindRouterInterfaces();
    return ProcessAttach() ? 1 : 0;
  }
  if (reason == platform::DLL_PROCESS_DETACH) {
    ProcessDetach();
    CQ32APPC::Instance().Unbind();
    CRLSock::Instance().Unbind();
  }
  return 1;
}

NV_EXPORT uint32_t EHNTF_STF(platform::HWND hWindowHandle, TfProgressCallback lpProcCallBack,
                             uint32_t* lpdwRtrConvId, uint32_t bFunction, uint8_t* lpachBufferAddress,
                             int32_t nBufferLength, int32_t nRequestLength, const char* lpachSystemAddress,
                             uint32_t bConversion, uint8_t** lplpachReturnAddress, int32_t* lpnReturnLength,
                             int32_t* lpnReturnCodeSecond) {
  TfCall call;
  call.hWindowHandle = hWindowHandle;
  call.lpProcCallBack = lpProcCallBack;
  call.lpdwRtrConvId = lpdwRtrConvId;
  call.bFunction = static_cast<uint8_t>(bFunction);
  call.lpachBufferAddress = lpachBufferAddress;
  call.nBufferLength = nBufferLength;
  call.nRequestLength = nRequestLength;
  call.lpachSystemAddress = lpachSystemAddress;
  call.bConversion = static_cast<uint8_t>(bConversion);
  call.lplpachReturnAddress = lplpachReturnAddress;
  call.lpnReturnLength = lpnReturnLength;
  call.lpnReturnCodeSecond = lpnReturnCodeSecond;
  return TransferFunction(call);
}

NV_EXPORT void Q32TF_Cleanup() { TransferCleanup(); }
