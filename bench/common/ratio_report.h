// The end of a benchmark program that prints ratios of its own: the runs go
// to a console reporter that also keeps each benchmark's figures, and the
// program's `finish` prints the ratios from them once every run is done.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nvbench {

// A run's figures by benchmark (its function name, then "/" and its
// arguments when it has any: "PeakMemory/1"):
// the wall time per iteration in the benchmark's unit, and its counters.
// Benchmarks that failed or did not run answer 0.
class RunFigures {
 public:
  double time(const std::string& benchmark) const { return Find(times_, benchmark); }
  double counter(const std::string& benchmark, const std::string& name) const {
    const auto found = counters_.find(benchmark);
    return found == counters_.end() ? 0 : Find(found->second, name);
  }
  void add(const benchmark::BenchmarkReporter::Run& run) {
    const std::string name =
        run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
    times_[name] = run.GetAdjustedRealTime();
    for (const auto& [counter, value] : run.counters) counters_[name][counter] = value.value;
  }

 private:
  static double Find(const std::map<std::string, double>& figures, const std::string& name) {
    const auto found = figures.find(name);
    return found == figures.end() ? 0 : found->second;
  }
  std::map<std::string, double> times_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  explicit FiguresReporter(std::function<void(const RunFigures&)> finish) : finish_(std::move(finish)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) figures_.add(run);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    finish_(figures_);
  }

 private:
  std::function<void(const RunFigures&)> finish_;
  RunFigures figures_;
};

inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace nvbench
