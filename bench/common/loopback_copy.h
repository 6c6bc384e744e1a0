// A raw copy of bytes through a loopback TCP connection: what moving the
// bytes alone costs, the floor that the stream benchmarks print their ratio
// to.
#pragma once

#include <cstdint>
#include <vector>

namespace nvbench {

// Copies `data` through a loopback TCP connection (a thread writes, the
// caller reads). Answers false when the socket cannot be set up or not
// every byte arrived.
bool LoopbackCopy(const std::vector<uint8_t>& data);

}  // namespace nvbench
