// The two ways FirstBadRange probes, each with its answer, so that the
// tests check both: touching the pages under our fault handler, and the
// kernel's copy calls. FirstBadRange is the first (which takes the second
// where the handler could not be installed).
#pragma once

#include <cstddef>
#include <span>

#include "platform/memory.h"

namespace platform {

std::size_t FirstBadRangeByFaults(std::span<const PointerRange> ranges);
std::size_t FirstBadRangeByKernel(std::span<const PointerRange> ranges);

}  // namespace platform
