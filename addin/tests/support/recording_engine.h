// A stand-in transfer engine for the tests of the exact call sequence: it
// records every EHNTF_STF call with its arguments and answers from a script.
// Loaded by path; the tests reach its state through RecordingEngineControl.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct RecordedCall {
  void* window = nullptr;
  uint32_t conversationIn = 0;
  uint32_t function = 0;
  int32_t bufferLength = 0;
  int32_t requestLength = 0;
  std::string request;  // the first requestLength bytes of the buffer
  std::string system;
  uint32_t conversion = 0;
};

// One scripted answer: the result, and the bytes to leave at the start of
// the buffer with their address returned (a field description, a record, a
// message); `returnLength` is what lpnReturnLength receives.
struct ScriptedAnswer {
  uint32_t rc = 0;
  std::string bytes;
  int32_t returnLength = 0;
  bool returnAddress = true;
};

struct RecordingEngineState {
  std::vector<RecordedCall> calls;
  std::deque<ScriptedAnswer> answers;  // then rc 0 for everything
  uint32_t nextConversation = 7;
  int cleanups = 0;
};

using RecordingEngineControlProc = RecordingEngineState* (*)();
