// Debug output (OutputDebugString): quiet by default; NORVANE_DEBUG=1 sends
// it to stderr; a test installs a sink to read it.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

void OutputDebugString(std::string_view text);

using DebugSink = std::function<void(std::string_view)>;
// Replaces the sink (empty function: back to the default). Returns the old one.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace platform
