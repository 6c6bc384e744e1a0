// Help contexts of the composer's help file.
#pragma once

#include <cstdint>

namespace nvquery::help {

inline constexpr const char* kFile = "NVQUERY.HLP";
inline constexpr uint32_t kGeneral = 1;
inline constexpr uint32_t kRecordCondition = 10;
inline constexpr uint32_t kGroupCondition = 12;
inline constexpr uint32_t kStatement = 14;
uint32_t ContextOfPage(int page);

}  // namespace nvquery::help
