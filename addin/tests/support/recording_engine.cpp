/*
 * Each EHNTF_STF call is recorded, with its arguments, into one process-wide RecordingEngineState
 * and answered from the front of that state's scripted queue. Tests reach the same state through
 * the exported RecordingEngineControl, so they can queue answers before a run and read the calls
 * after it. Q32TF_Cleanup only counts how often it is called.
 */
#include "recording_engine.h"

#include <cstring>

#include "api/ehntf.h"
#include "platform/module.h"

namespace {
RecordingEngineState& State() {
  static RecordingEngineState state;
  return state;
}
}  // namespace

NV_EXPORT RecordingEngineState* RecordingEngineControl() { return &State(); }

NV_EXPORT uint32_t EHNTF_STF(platform::HWND window, TfProgressCallback, uint32_t* conversationId, uint32_t function,
                             uint8_t* buffer, int32_t bufferLength, int32_t requestLength, const char* system,
                             uint32_t conversion, uint8_t** returnAddress, int32_t* returnLength, int32_t*) {
  RecordingEngineState& state = State();
  RecordedCall call;
  call.window = window;
  call.conversationIn = *conversationId;
  call.function = function;
  call.bufferLength = bufferLength;
  call.requestLength = requestLength;
  // The request is copied before the answer bytes overwrite the same buffer; in the other order
  // the recording would hold the answer.
  if (requestLength > 0) call.request.assign(reinterpret_cast<const char*>(buffer), requestLength);
  call.system = system ? system : "";
  call.conversion = conversion;
  state.calls.push_back(call);
  // A zero conversation id is taken as a new conversation and receives nextConversation; a
  // non-zero id is left as the caller gave it.
  if (*conversationId == 0) *conversationId = state.nextConversation;
  ScriptedAnswer answer;
  if (!state.answers.empty()) {
    answer = state.answers.front();
    state.answers.pop_front();
  }
  // With the queue empty the default answer copies no bytes and returns rc 0 with a zero return
  // length. Otherwise the buffer must hold at least the answer's bytes.
  std::memcpy(buffer, answer.bytes.data(), answer.bytes.size());
  *returnAddress = answer.returnAddress ? buffer : nullptr;
  *returnLength = answer.returnLength;
  return answer.rc;
}

NV_EXPORT void Q32TF_Cleanup() { ++State().cleanups; }
