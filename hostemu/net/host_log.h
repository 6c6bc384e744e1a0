// The host's log: one line per event (connections, sign-ons, refused or
// malformed input), on stderr by default; tests read it through a sink.
// Never given a password or key.
#pragma once

#include <functional>
#include <string_view>

namespace hostemu::net {

void HostLog(std::string_view line);

using HostLogSink = std::function<void(std::string_view)>;
// Replaces the sink (empty: back to stderr); returns the old one.
HostLogSink SetHostLogSink(HostLogSink sink);

}  // namespace hostemu::net
