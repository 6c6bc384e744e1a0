#include "stream_bench.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/ehntf.h"
#include "host_process.h"
#include "loopback_copy.h"
#include "peer_export.h"
#include "platform/module.h"
#include "routercore/config.h"
#include "routercore/setup.h"
#include "storage/database.h"
#include "testsupport/temp_home.h"

namespace nvbench {
namespace {

constexpr std::size_t kRows = 100000;
constexpr const char* kSelectAll = "SELECT * FROM NORVDEMO/BIGFILE";

// Peak resident memory of this process since the last reset (VmHWM). The
// reset first hands freed memory back, so that what earlier runs left in
// the allocator's free lists does not hide this run's growth.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t PeakMemoryBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

// The host as a process of its own, the router set up for it, the engine
// loaded; one for the whole run.
class Setup {
 public:
  explicit Setup(Stream stream)
      : host_(home_.path() / "host"), system_(stream == Stream::kClassic ? "SYSTEM(APPCHOST)" : "SYSTEM(SOCKHOST)") {
    setenv("NORVANE_USER", "DEMO", 1);
    setenv("NORVANE_PASSWORD", "DEMO", 1);
    const auto libDir = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib";
    std::string error;
    if (!routercore::InstallRouter(libDir, &error)) throw std::runtime_error("router setup: " + error);
    const std::string address = "127.0.0.1:";
    if (!routercore::WriteSystem({"SOCKHOST", address + std::to_string(host_.databasePort()), 16}, true) ||
        !routercore::WriteSystem({"APPCHOST", address + std::to_string(host_.appcPort()), 1}, false)) {
      throw std::runtime_error("cannot write router.ini");
    }
    engine_ = platform::LoadLibrary("Q32TFW.DLL");
    stf_ = platform::GetProc<EHNTF_STF_PROC>(engine_, "EHNTF_STF");
    if (stf_ == nullptr) throw std::runtime_error("cannot load Q32TFW.DLL: " + platform::LastLoadError());
    hostDatabase_ = home_.path() / "host" / "host.sqlite";
    bigFileTable_ = hostemu::storage::Database::open(home_.path() / "host")->memberTable({"NORVDEMO", "BIGFILE", ""});
  }
  ~Setup() {
    if (engine_) platform::FreeLibrary(engine_);
  }

  // Runs `statement` to its end through EHNTF_STF; answers the rows read
  // and adds their bytes to `bytes` (and the records to `keep`).
  std::size_t select(const std::string& statement, uint8_t conversion, std::size_t* bytes,
                     std::vector<uint8_t>* keep = nullptr) {
    uint32_t conversation = 0;
    uint8_t* address = nullptr;
    int32_t length = 0;
    int32_t second = 0;
    auto call = [&](uint8_t function, int32_t requestLength, uint8_t code) {
      return stf_(nullptr, nullptr, &conversation, function, buffer_.data(), TF_BUFFER_SIZE, requestLength,
                  system_, code, &address, &length, &second);
    };
    std::memcpy(buffer_.data(), statement.data(), statement.size());
    std::size_t rows = 0;
    if (call(TF_START_REQUEST, static_cast<int32_t>(statement.size()), 0) == TF_RC_OK) {
      while (call(TF_GET_RECORD, 0, conversion) == TF_RC_OK) {
        ++rows;
        *bytes += static_cast<std::size_t>(length);
        if (keep) keep->insert(keep->end(), address, address + length);
      }
    }
    call(TF_END_REQUEST, 0, 0);
    call(TF_END_CONVERSATION, 0, 0);
    return rows;
  }

  const std::vector<uint8_t>& records() {
    if (records_.empty()) {
      std::size_t bytes = 0;
      select(kSelectAll, 0, &bytes, &records_);
    }
    return records_;
  }
  HostProcess& host() { return host_; }
  const std::filesystem::path& hostDatabase() const { return hostDatabase_; }
  const std::string& bigFileTable() const { return bigFileTable_; }

 private:
  testsupport::TempHome home_;
  HostProcess host_;
  const char* system_;
  platform::ModuleHandle engine_ = nullptr;
  EHNTF_STF_PROC stf_ = nullptr;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(TF_BUFFER_SIZE);
  std::vector<uint8_t> records_;  // one run's records back to back
  std::filesystem::path hostDatabase_;
  std::string bigFileTable_;
};

std::unique_ptr<Setup> g_setup;

void SetRate(benchmark::State& state, std::size_t rows) {
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void Select(benchmark::State& state) {
  const auto conversion = static_cast<uint8_t>(state.range(0));
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) rows += g_setup->select(kSelectAll, conversion, &bytes);
  if (rows != kRows * static_cast<std::size_t>(state.iterations())) state.SkipWithError("rows missing");
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  SetRate(state, rows);
}

void RawLoopbackCopy(benchmark::State& state) {
  const std::vector<uint8_t>& records = g_setup->records();
  std::size_t copies = 0;
  for (auto _ : state) copies += LoopbackCopy(records) ? 1 : 0;
  state.SetBytesProcessed(static_cast<int64_t>(copies * records.size()));
  SetRate(state, copies * kRows);
}

void SqliteExport(benchmark::State& state) {
  std::size_t rows = 0;
  for (auto _ : state) rows += SqliteCsvExport(g_setup->hostDatabase(), g_setup->bigFileTable());
  if (rows == 0) state.SkipWithError("the sqlite3 program could not export the table (is it installed?)");
  SetRate(state, rows);
}

// The client's peak resident memory over a SELECT of `rows` rows.
void PeakMemory(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const std::string statement = std::string(kSelectAll) + " WHERE ID <= " + std::to_string(rows);
  std::size_t peak = 0;
  std::size_t read = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    std::size_t bytes = 0;
    read += g_setup->select(statement, 1, &bytes);
    peak = std::max(peak, PeakMemoryBytes());
  }
  if (read != rows * static_cast<std::size_t>(state.iterations())) state.SkipWithError("rows missing");
  state.counters["peak_KiB"] = static_cast<double>(peak) / 1024;
}

// CPU time of the whole process, every thread counted.
std::chrono::nanoseconds ProcessCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto microseconds = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
}

// A one-row SELECT while the host is stopped for a second: the calls wait
// on the silent host, then finish. Reports the client's CPU time over the
// wall time, the share of one core that waiting costs.
void SilentHostWait(benchmark::State& state) {
  static constexpr auto kSilence = std::chrono::seconds(1);
  std::chrono::nanoseconds cpu{0};
  std::chrono::nanoseconds wall{0};
  std::size_t read = 0;
  for (auto _ : state) {
    g_setup->host().pause();
    std::thread waker([] {
      std::this_thread::sleep_for(kSilence);
      g_setup->host().resume();
    });
    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    read += g_setup->select(std::string(kSelectAll) + " WHERE ID <= 1", 1, &bytes);
    wall += std::chrono::steady_clock::now() - wallBefore;
    cpu += ProcessCpuTime() - cpuBefore;
    waker.join();
  }
  if (read != static_cast<std::size_t>(state.iterations())) state.SkipWithError("rows missing");
  state.counters["core_share"] = static_cast<double>(cpu.count()) / static_cast<double>(wall.count());
}

// Prints the stream's rates as ratios to the raw copy and the SQLite
// export, and the memory at both sizes, from the figures of this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const char* title) : title_(title) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      for (const char* counter : {"records/s", "peak_KiB", "core_share"}) {
        const auto found = run.counters.find(counter);
        if (found == run.counters.end() || run.error_occurred) continue;
        figures_[run.run_name.function_name + "/" + run.run_name.args] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double raw = figures_["RawLoopbackCopy/"];
    const double peer = figures_["SqliteCsvExport/"];
    std::printf("\n%s, 100,000 rows, records/s in this run:\n", title_);
    std::printf("  raw loopback copy of the same bytes   %12.0f\n", raw);
    std::printf("  sqlite3 CSV export of the same table  %12.0f\n", peer);
    for (const char* conversion : {"0", "1"}) {
      const double rate = figures_[std::string("Select/") + conversion];
      std::printf("  conversion %s                          %12.0f  = %.4f of the raw copy, %.2f of the export\n",
                  conversion, rate, raw > 0 ? rate / raw : 0, peer > 0 ? rate / peer : 0);
    }
    const double small = figures_["PeakMemory/10000"];
    const double large = figures_["PeakMemory/100000"];
    std::printf("  client peak memory: %.0f KiB at 10,000 rows, %.0f KiB at 100,000 rows (difference %+.0f KiB)\n",
                small, large, large - small);
    std::printf("  a call waiting on the host, stopped for 1 s: %.2f%% of one core\n",
                100 * figures_["SilentHostWait/"]);
  }

 private:
  const char* title_;
  std::map<std::string, double> figures_;
};

}  // namespace

int RunStreamBenchmarks(int argc, char** argv, Stream stream) {
  benchmark::Initialize(&argc, argv);
  try {
    g_setup = std::make_unique<Setup>(stream);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  benchmark::RegisterBenchmark("PeakMemory", PeakMemory)->Arg(10000)->Arg(100000)->Iterations(2)->UseRealTime();
  benchmark::RegisterBenchmark("Select", Select)->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime();
  benchmark::RegisterBenchmark("RawLoopbackCopy", RawLoopbackCopy)->MinTime(1.0)->UseRealTime();
  benchmark::RegisterBenchmark("SqliteCsvExport", SqliteExport)->MinTime(3.0)->UseRealTime();
  benchmark::RegisterBenchmark("SilentHostWait", SilentHostWait)->Iterations(3)->UseRealTime();
  RatioReporter reporter(stream == Stream::kClassic ? "classic stream" : "database-server stream (socket link)");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_setup.reset();
  return 0;
}

}  // namespace nvbench
