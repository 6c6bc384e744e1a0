// The database-server stream's throughput and memory (see
// bench/common/stream_bench.h).
#include "stream_bench.h"

int main(int argc, char** argv) {
  return nvbench::RunStreamBenchmarks(argc, argv, nvbench::Stream::kDatabaseServer);
}
