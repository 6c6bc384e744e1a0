// The pointer checks of one transfer call (a 4096-byte buffer, three
// outputs, the conversation id): all at once as the dispatcher makes them,
// one range at a time, and all at once through the kernel's copy call (the
// way taken where the fault handler cannot be installed), next to a single
// system call (getpid) as the unit, in the same run.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "memory_probes.h"
#include "platform/memory.h"
#include "ratio_report.h"

namespace {

using platform::Access;

struct CallArea {
  alignas(64) uint8_t buffer[4096] = {};  // spans two pages, as a caller's buffer usually does
  uint8_t* returned = nullptr;
  int32_t length = 0;
  int32_t second = 0;
  uint32_t convId = 7;
};

CallArea& Area() {
  static CallArea area;
  return area;
}

void BM_CallChecksAtOnce(benchmark::State& state) {
  CallArea& a = Area();
  const platform::PointerRange ranges[] = {
      {a.buffer, sizeof a.buffer, Access::kWrite}, {&a.returned, sizeof a.returned, Access::kWrite},
      {&a.length, sizeof a.length, Access::kWrite}, {&a.second, sizeof a.second, Access::kWrite},
      {&a.convId, sizeof a.convId, Access::kRead},
  };
  for (auto _ : state) benchmark::DoNotOptimize(platform::FirstBadRange(ranges));
}

void BM_CallChecksByKernelCopy(benchmark::State& state) {
  CallArea& a = Area();
  const platform::PointerRange ranges[] = {
      {a.buffer, sizeof a.buffer, Access::kWrite}, {&a.returned, sizeof a.returned, Access::kWrite},
      {&a.length, sizeof a.length, Access::kWrite}, {&a.second, sizeof a.second, Access::kWrite},
      {&a.convId, sizeof a.convId, Access::kRead},
  };
  for (auto _ : state) benchmark::DoNotOptimize(platform::FirstBadRangeByKernel(ranges));
}

void BM_CallChecksOneByOne(benchmark::State& state) {
  CallArea& a = Area();
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::IsBadWritePtr(a.buffer, sizeof a.buffer) ||
                             platform::IsBadWritePtr(&a.returned, sizeof a.returned) ||
                             platform::IsBadWritePtr(&a.length, sizeof a.length) ||
                             platform::IsBadWritePtr(&a.second, sizeof a.second) ||
                             platform::IsBadReadPtr(&a.convId, sizeof a.convId));
  }
}

void BM_OneSystemCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::syscall(SYS_getpid));
}

BENCHMARK(BM_CallChecksAtOnce)->UseRealTime();
BENCHMARK(BM_CallChecksOneByOne)->UseRealTime();
BENCHMARK(BM_CallChecksByKernelCopy)->UseRealTime();
BENCHMARK(BM_OneSystemCall)->UseRealTime();

// Prints the checks' time as multiples of the system call's, from this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double unit = Find("BM_OneSystemCall");
    if (unit <= 0) return;
    for (const char* name : {"BM_CallChecksAtOnce", "BM_CallChecksOneByOne", "BM_CallChecksByKernelCopy"}) {
      std::printf("%s: %.0f ns, %.2f times one system call\n", name, Find(name), Find(name) / unit);
    }
  }

 private:
  double Find(const std::string& prefix) const {
    for (const auto& [name, ns] : nanoseconds_) {
      if (name.rfind(prefix, 0) == 0) return ns;
    }
    return 0;
  }
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
