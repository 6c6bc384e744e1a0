#include "stream_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "child_process.h"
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

// The engine loaded by name, as a caller loads it, and SELECTs run through
// EHNTF_STF against one system.
class Client {
 public:
  explicit Client(const char* system) : system_(system) {
    engine_ = platform::LoadLibrary("Q32TFW.DLL");
    stf_ = platform::GetProc<EHNTF_STF_PROC>(engine_, "EHNTF_STF");
    if (stf_ == nullptr) throw std::runtime_error("cannot load Q32TFW.DLL: " + platform::LastLoadError());
  }
  ~Client() {
    if (engine_) platform::FreeLibrary(engine_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Runs `statement` to its end; answers the rows read and adds their
  // bytes to `bytes` (and the records to `keep`).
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

 private:
  const char* system_;
  platform::ModuleHandle engine_ = nullptr;
  EHNTF_STF_PROC stf_ = nullptr;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(TF_BUFFER_SIZE);
};

const char* SystemOf(Stream stream) { return stream == Stream::kClassic ? "SYSTEM(APPCHOST)" : "SYSTEM(SOCKHOST)"; }

// The host as a process of its own, the router set up for it, the engine
// loaded; one for the whole run.
class Setup {
 public:
  explicit Setup(Stream stream) : host_(home_.path() / "host"), stream_(stream) {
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
    client_ = std::make_unique<Client>(SystemOf(stream));
    hostDatabase_ = home_.path() / "host" / "host.sqlite";
    bigFileTable_ = hostemu::storage::Database::open(home_.path() / "host")->memberTable({"NORVDEMO", "BIGFILE", ""});
  }

  std::size_t select(const std::string& statement, uint8_t conversion, std::size_t* bytes,
                     std::vector<uint8_t>* keep = nullptr) {
    return client_->select(statement, conversion, bytes, keep);
  }

  const std::vector<uint8_t>& records() {
    if (records_.empty()) {
      std::size_t bytes = 0;
      select(kSelectAll, 0, &bytes, &records_);
    }
    return records_;
  }
  HostProcess& host() { return host_; }
  Stream stream() const { return stream_; }
  const std::filesystem::path& hostDatabase() const { return hostDatabase_; }
  const std::string& bigFileTable() const { return bigFileTable_; }

 private:
  testsupport::TempHome home_;
  HostProcess host_;
  Stream stream_;
  std::unique_ptr<Client> client_;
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

// Many users at once: `clients` processes of this program, each with the
// engine loaded and waiting, are let go together and each reads the whole
// table; the wall time is from the go to the last one's end. A child tells
// it is ready by a byte on the descriptor kReadyFdVariable names, and goes
// when its standard input ends.
constexpr const char* kClientFlag = "--one-client";
constexpr const char* kReadyFdVariable = "NORVANE_BENCH_READY_FD";

int RunOneClient(Stream stream) {
  Client client(SystemOf(stream));
  const char* readyFd = std::getenv(kReadyFdVariable);
  if (readyFd == nullptr || write(std::atoi(readyFd), "r", 1) != 1) return 2;
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  std::size_t bytes = 0;
  return client.select(kSelectAll, 1, &bytes) == kRows ? 0 : 1;
}

// Starts `count` copies of `args` and waits until each is ready; no ids
// when one could not be started or did not get ready.
struct Crowd {
  std::vector<pid_t> pids;
  int go = -1;  // closing it lets them go
};

Crowd StartCrowd(const std::vector<std::string>& args, int count) {
  int go[2];
  int ready[2];
  if (pipe2(go, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return {};
  fcntl(ready[1], F_SETFD, 0);  // the children inherit the ready descriptor
  setenv(kReadyFdVariable, std::to_string(ready[1]).c_str(), 1);
  Crowd crowd{{}, go[1]};
  for (int i = 0; i < count; ++i) crowd.pids.push_back(StartChild(args, "/dev/null", go[0]));
  close(go[0]);
  close(ready[1]);
  int readyCount = 0;
  char byte;
  while (readyCount < count && read(ready[0], &byte, 1) == 1) ++readyCount;
  close(ready[0]);
  if (readyCount < count) crowd.pids.clear();
  return crowd;
}

// Lets the crowd go and waits for all of it: the wall time in seconds, or
// a negative number when one of them failed.
double RunCrowd(Crowd crowd) {
  const auto start = std::chrono::steady_clock::now();
  close(crowd.go);
  bool ok = !crowd.pids.empty();
  for (pid_t pid : crowd.pids) ok = WaitChild(pid).ok && ok;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

void ReportCrowd(benchmark::State& state, int clients, double seconds) {
  state.counters["rows/s"] = seconds > 0 ? static_cast<double>(kRows * clients) * static_cast<double>(state.iterations()) / seconds : 0;
}

void ManyClients(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string stream = g_setup->stream() == Stream::kClassic ? "classic" : "dbs";
  double total = 0;
  for (auto _ : state) {
    const double seconds = RunCrowd(StartCrowd({self, kClientFlag, stream}, clients));
    if (seconds < 0) {
      state.SkipWithError("a client failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  ReportCrowd(state, clients, total);
}

// The peer of ManyClients: as many sqlite3 programs exporting the table at once.
void ManySqliteExports(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  // Each one started, ready and waiting for the go as the clients are.
  const std::string waitThenExport = std::string("printf r >&$") + kReadyFdVariable +
                                     "; cat >/dev/null; exec sqlite3 -readonly -csv \"$0\" \"$1\"";
  const std::vector<std::string> args = {"sh", "-c", waitThenExport, g_setup->hostDatabase().string(),
                                         "SELECT * FROM " + g_setup->bigFileTable()};
  double total = 0;
  for (auto _ : state) {
    const double seconds = RunCrowd(StartCrowd(args, clients));
    if (seconds < 0) {
      state.SkipWithError("sqlite3 failed (is it installed?)");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  ReportCrowd(state, clients, total);
}

// Prints the stream's rates as ratios to the raw copy and the SQLite
// export, and the memory at both sizes, from the figures of this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const char* title) : title_(title) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      for (const char* counter : {"records/s", "peak_KiB", "core_share", "rows/s"}) {
        const auto found = run.counters.find(counter);
        if (found == run.counters.end() || run.error_occurred) continue;
        figures_[run.run_name.function_name + "/" + run.run_name.args] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%s, 100,000 rows, records/s in this run:\n", title_);
    // A run filtered to some benchmarks prints only the lines it measured.
    const auto measured = [this](const std::string& name) { return figures_.count(name) != 0; };
    const double raw = figures_["RawLoopbackCopy/"];
    const double peer = figures_["SqliteCsvExport/"];
    if (measured("RawLoopbackCopy/")) std::printf("  raw loopback copy of the same bytes   %12.0f\n", raw);
    if (measured("SqliteCsvExport/")) std::printf("  sqlite3 CSV export of the same table  %12.0f\n", peer);
    for (const char* conversion : {"0", "1"}) {
      if (!measured(std::string("Select/") + conversion)) continue;
      const double rate = figures_[std::string("Select/") + conversion];
      std::printf("  conversion %s                          %12.0f  = %.4f of the raw copy, %.2f of the export\n",
                  conversion, rate, raw > 0 ? rate / raw : 0, peer > 0 ? rate / peer : 0);
    }
    if (measured("PeakMemory/10000") && measured("PeakMemory/100000")) {
      const double small = figures_["PeakMemory/10000"];
      const double large = figures_["PeakMemory/100000"];
      std::printf("  client peak memory: %.0f KiB at 10,000 rows, %.0f KiB at 100,000 rows (difference %+.0f KiB)\n",
                  small, large, large - small);
    }
    if (measured("SilentHostWait/")) {
      std::printf("  a call waiting on the host, stopped for 1 s: %.2f%% of one core\n", 100 * figures_["SilentHostWait/"]);
    }
    for (const char* clients : {"16", "64"}) {
      if (!measured(std::string("ManyClients/") + clients)) continue;
      const double rate = figures_[std::string("ManyClients/") + clients];
      const double peerRate = figures_[std::string("ManySqliteExports/") + clients];
      std::printf("  %s clients at once: %.0f rows/s together, %.2f of as many sqlite3 exports (%.0f rows/s)\n",
                  clients, rate, peerRate > 0 ? rate / peerRate : 0, peerRate);
    }
  }

 private:
  const char* title_;
  std::map<std::string, double> figures_;
};

}  // namespace

int RunStreamBenchmarks(int argc, char** argv, Stream stream) {
  if (argc == 3 && std::strcmp(argv[1], kClientFlag) == 0) {
    try {
      return RunOneClient(std::strcmp(argv[2], "classic") == 0 ? Stream::kClassic : Stream::kDatabaseServer);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 2;
    }
  }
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
  benchmark::RegisterBenchmark("ManyClients", ManyClients)->Arg(16)->Arg(64)->Iterations(3)->UseManualTime();
  benchmark::RegisterBenchmark("ManySqliteExports", ManySqliteExports)->Arg(16)->Arg(64)->Iterations(3)->UseManualTime();
  RatioReporter reporter(stream == Stream::kClassic ? "classic stream" : "database-server stream (socket link)");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_setup.reset();
  return 0;
}

}  // namespace nvbench
