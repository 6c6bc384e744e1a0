// Everything the monitor reads from other processes: diagnostics records,
// registration records and registration files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_registry.h"
#include "record_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A record of the right size with the right header reaches the decoder.
  std::vector<uint8_t> record(vldiag::kRecordSize, 0);
  record[0] = 1;
  record[5] = 0x02;
  record[7] = 0x80;
  for (std::size_t i = 0; i < size && i + 8 < record.size(); ++i) record[i + 8] = data[i];
  vldiag::DescribeRecord(record.data(), record.size(), 1);
  vldiag::DescribeRecord(data, size, 1);

  std::vector<uint8_t> registration(vldiag::kRegistrationSize, 0);
  for (std::size_t i = 0; i < size && i < registration.size(); ++i) registration[i] = data[i];
  vldiag::ParseRegistration(registration.data());
  vldiag::ReadRegistrationText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
