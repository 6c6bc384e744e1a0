// The host transfer server: the classic protocol behind the APPC endpoint,
// for conversations allocated to the transfer server's program. It answers
// the start-up with its level, runs SELECT and EXTRACT against the storage
// and streams field descriptions and compressed records, takes the records
// of a REPLACE into a file member, keeps the date and time formats an
// OPTIONS request sets, and reports errors as host messages (code and
// text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "net/appc_conversation.h"
#include "net/server_registry.h"
#include "storage/database.h"

namespace hostemu::transfer {

struct TransferServerSettings {
  uint16_t serverLevel = 0x1414;     // below 0x1414: no indicator bytes, no OPTIONS
  std::size_t maxMessageBytes = 8192;  // data-stream messages are cut at this size
};

// Serves one conversation until the client ends it.
void RunTransferServer(net::AppcConversation& conversation, storage::Database& db,
                       const TransferServerSettings& settings);

// The handler the host registers under the transfer server's program; each
// conversation opens its own connection to the data directory's database.
// Tests give other settings to run an older server or to split records
// across messages.
net::AppcHandler TransferServerHandler(std::filesystem::path dataDir, TransferServerSettings settings = {});

}  // namespace hostemu::transfer
