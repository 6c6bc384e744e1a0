// The monitor's readable form of a diagnostics record: one block per call
// with the function, the conversation, the arguments, the result and a dump
// of the request and the returned data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vldiag {

inline constexpr std::size_t kRecordSize = 8648;
inline constexpr uint32_t kRecordVersion = 1;
inline constexpr uint32_t kRecordKind = 0x80000200;

// Name of an EHNTF_STF function code ("TF_GET_RECORD"), or "function N".
std::string FunctionName(uint8_t code);

// nullopt when the record has the wrong size or header.
std::optional<std::string> DescribeRecord(const uint8_t* record, std::size_t size, uint32_t callNumber);

}  // namespace vldiag
