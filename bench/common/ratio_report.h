// The end of a benchmark program that prints ratios of its own: the runs go
// to `reporter` (a console reporter that also notes what it needs) instead
// of the plain console.
#pragma once

#include <benchmark/benchmark.h>

namespace nvbench {

inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace nvbench
