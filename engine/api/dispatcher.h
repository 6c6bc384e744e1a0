// EHNTF_STF: the message pump, then the dispatcher. The dispatcher is the
// one place where a call's entry and exit can be observed as a whole
// (TraceCallEntry / TraceCallExit in dispatcher.cpp), which the trace and
// the diagnostics connection hook into.
#pragma once

#include <cstdint>

#include "api/ehntf.h"

uint32_t TransferFunction(const TfCall& call);

// Runs the pending messages of the calling thread (translate, dispatch)
// until the queue is empty.
void RunMessagePump();

// Q32TF_Cleanup: releases the APPC router's resources when it is bound.
void TransferCleanup();
