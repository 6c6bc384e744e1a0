// Creating the stream of a new conversation. The dispatcher chooses the
// kind (classic over APPC, or the database server over a socket or APPC
// link); each kind provides its own constructor function so that the
// dispatcher does not depend on the kinds' internals.
#pragma once

#include <memory>

#include "platform/ui.h"

class CTransferStream;

// The classic stream (engine/streams/appc_stream.cpp).
std::unique_ptr<CTransferStream> NewAppcStream(platform::HWND owner);
// The database-server stream; socketLink is true for link types 15 and 16
// (engine/streams/dbs_stream.cpp).
std::unique_ptr<CTransferStream> NewDbsStream(platform::HWND owner, bool socketLink);
