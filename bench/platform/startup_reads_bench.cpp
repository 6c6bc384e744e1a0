// What a run's start-up reads, the way it reads it now next to the way it
// read it before, in the same run:
// - the router maker check: the version record from its section of the
//   APPC library's file, next to reading the whole file and scanning it;
// - settings: a key of router.ini through the profile calls (parsed once,
//   then checked with one stat), next to reading and parsing the file for
//   every key, as each call did.
// The ratios printed at the end are "before / now" per read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "file_store.h"
#include "platform/profile.h"
#include "platform/version_info.h"
#include "profile_document.h"
#include "ratio_report.h"

namespace {

std::filesystem::path ModuleFile() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libq32appc.so";
}

// A data root of our own with a router.ini of the usual size.
const std::filesystem::path& Settings() {
  static const std::filesystem::path file = [] {
    char folder[] = "/tmp/nvstartupXXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    ::setenv("NORVANE_HOME", folder, 1);
    const std::filesystem::path path = std::filesystem::path(folder) / "router.ini";
    std::ofstream(path) << "[Router]\nDefaultSystem=SOCKHOST\nConnectTimeout=10\nReceiveTimeout=60\n"
                           "[SOCKHOST]\nAddress=127.0.0.1:8471\nLinkType=16\n"
                           "[APPCHOST]\nAddress=127.0.0.1:8476\nLinkType=1\n";
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    return path;
  }();
  return file;
}

void BM_VersionRecordFromTheWholeFile(benchmark::State& state) {
  for (auto _ : state) {
    const auto bytes = platform::files::ReadAll(ModuleFile(), 1u << 30);
    benchmark::DoNotOptimize(platform::FindFileVersionInfo(bytes.value_or("")));
  }
}

void BM_VersionRecordFromItsSection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::ReadFileVersionInfo(ModuleFile()));
}

void BM_SettingParsedEachTime(benchmark::State& state) {
  for (auto _ : state) {
    const auto text = platform::files::ReadAll(Settings());
    benchmark::DoNotOptimize(platform::profile::Document::Parse(text.value_or("")).value("Router", "ReceiveTimeout"));
  }
}

void BM_SettingThroughTheProfileCalls(benchmark::State& state) {
  Settings();
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::GetPrivateProfileInt("Router", "ReceiveTimeout", 60, "router.ini"));
  }
}

BENCHMARK(BM_VersionRecordFromTheWholeFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VersionRecordFromItsSection)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingParsedEachTime)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingThroughTheProfileCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      seconds_[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Ratio("version record", "BM_VersionRecordFromTheWholeFile", "BM_VersionRecordFromItsSection");
    Ratio("one setting", "BM_SettingParsedEachTime", "BM_SettingThroughTheProfileCalls");
  }

 private:
  void Ratio(const char* what, const std::string& before, const std::string& now) {
    if (seconds_[before] > 0 && seconds_[now] > 0) {
      std::printf("%s: before / now = %.1f\n", what, seconds_[before] / seconds_[now]);
    }
  }
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
