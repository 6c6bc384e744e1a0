// Records per second of a 100,000-row SELECT through the classic stream,
// without conversion (0x00) and with it (0x01), and bytes per second of a
// raw loopback socket copy of the same host records. The ratio of the
// stream's bytes per second to the raw copy's is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "api/ehntf.h"
#include "host.h"
#include "loopback_copy.h"
#include "platform/module.h"
#include "routercore/setup.h"
#include "sample/sample.h"
#include "storage/database.h"
#include "testsupport/temp_home.h"

namespace {

// The request text is copied into the buffer without its terminator, and its length is passed on
// its own as strlen, so the engine is handed the bytes and a count.
constexpr const char* kRequest = "SELECT * FROM NORVDEMO/BIGFILE";
constexpr const char* kSystem = "SYSTEM(BENCH)";

// One host with the sample database and the engine loaded, for the whole run.
struct Setup {
  testsupport::TempHome home;
  std::unique_ptr<hostemu::Host> host;
  platform::ModuleHandle engine = nullptr;
  EHNTF_STF_PROC stf = nullptr;
  // Filled on the first BM_RawSocketCopy run by a SELECT with conversion 0x80. Every later raw
  // copy reuses the same bytes.
  std::vector<uint8_t> hostRecords;  // the result in host form, back to back
  double streamBytesPerSecond = 0;
  double rawBytesPerSecond = 0;

  // The order matters: the sample data is written before the host starts, and router.ini can only
  // be written after start() because its address uses the host's APPC port. The engine is loaded
  // last.
  Setup() {
    setenv("NORVANE_USER", "DEMO", 1);
    setenv("NORVANE_PASSWORD", "DEMO", 1);
    const auto dataDir = home.path() / "host";
    hostemu::sample::fillSample(*hostemu::storage::Database::open(dataDir));
    host = std::make_unique<hostemu::Host>(hostemu::HostOptions{dataDir, false, 0, 0});
    host->start();
    // Resolves the executable's real path and goes two levels up. For example,
    // <root>/bin/classic_bench gives <root>/lib.
    const auto libDir = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib";
    std::string error;
    // A router install failure is only printed. Setup goes on, and the engine load or the SELECT
    // then fails on its own.
    if (!routercore::InstallRouter(libDir, &error)) std::fprintf(stderr, "router setup: %s\n", error.c_str());
    home.write("router.ini", "[Router]\nDefaultSystem=BENCH\n[BENCH]\nAddress=127.0.0.1:" +
                                 std::to_string(host->appcPort()) + "\nLinkType=2\n");
    engine = platform::LoadLibrary("Q32TFW.DLL");
    stf = platform::GetProc<EHNTF_STF_PROC>(engine, "EHNTF_STF");
  }
  // Only the engine module is freed here. The host is released afterwards by its unique_ptr, when
  // the members are destroyed.
  ~Setup() {
    if (engine) platform::FreeLibrary(engine);
  }

  // Runs the SELECT; answers the rows read and adds their bytes to `bytes`.
  std::size_t select(uint8_t conversion, std::size_t* bytes, std::vector<uint8_t>* keep = nullptr) {
    std::vector<uint8_t> buffer(4096);
    uint32_t conversation = 0;
    uint8_t* address = nullptr;
    int32_t length = 0;
    int32_t second = 0;
    // Only strlen(kRequest) bytes are copied, so no terminator reaches the buffer.
    std::memcpy(buffer.data(), kRequest, std::strlen(kRequest));
    // If the start fails, the function returns 0 at once, without the end calls below.
    if (stf(nullptr, nullptr, &conversation, TF_START_REQUEST, buffer.data(), 4096,
            static_cast<int32_t>(std::strlen(kRequest)), kSystem, 0, &address, &length, &second) != TF_RC_OK) {
      return 0;
    }
    std::size_t rows = 0;
    // Records are fetched until the first return code other than TF_RC_OK. The rows and bytes are
    // counted only for successful fetches.
    while (stf(nullptr, nullptr, &conversation, TF_GET_RECORD, buffer.data(), 4096, 0, kSystem, conversion, &address,
               &length, &second) == TF_RC_OK) {
      ++rows;
      *bytes += static_cast<std::size_t>(length);
      // Appends each record's returned bytes back to back into `keep`.
      if (keep) keep->insert(keep->end(), address, address + length);
    }
    stf(nullptr, nullptr, &conversation, TF_END_REQUEST, buffer.data(), 4096, 0, kSystem, 0, &address, &length,
        &second);
    stf(nullptr, nullptr, &conversation, TF_END_CONVERSATION, buffer.data(), 4096, 0, kSystem, 0, &address, &length,
        &second);
    return rows;
  }
};

// The function-local static is built on the first benchmark call. Both benchmarks then share one
// host and one loaded engine until the program exits.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_ClassicSelect(benchmark::State& state) {
  Setup& setup = TheSetup();
  const auto conversion = static_cast<uint8_t>(state.range(0));
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) rows += setup.select(conversion, &bytes);
  // rows is summed over all iterations, so this skips only when every SELECT returned nothing.
  if (rows == 0) state.SkipWithError("the SELECT returned no rows");
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  // Only the no-conversion run gets bytes/s, so the reporter's stream rate always comes from
  // Arg(0x00).
  if (conversion == 0) {
    state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
  }
}

void BM_RawSocketCopy(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (setup.hostRecords.empty()) {
    std::size_t bytes = 0;
    setup.select(0x80, &bytes, &setup.hostRecords);
  }
  for (auto _ : state) {
    if (!nvbench::LoopbackCopy(setup.hostRecords)) state.SkipWithError("loopback socket failed");
  }
  // Bytes are counted as iterations times the record bytes. With 5 iterations and N bytes, that is
  // 5·N.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(setup.hostRecords.size()));
  state.counters["bytes/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(setup.hostRecords.size()), benchmark::Counter::kIsRate);
}

// Fixed iteration counts, measured in real time, so the wall-clock time of the socket round trips
// is what gets counted.
BENCHMARK(BM_ClassicSelect)->Arg(0x00)->Arg(0x01)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawSocketCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Keeps the bytes/s counters of the runs to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Records the bytes/s of the matching runs before printing them. If a name matches more than
  // once, the last run wins.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes/s");
      if (found == run.counters.end()) continue;
      const double rate = found->second.value;
      // This is a substring match, so a name like "BM_ClassicSelect/0/iterations:3/real_time"
      // still matches.
      if (run.benchmark_name().find("BM_ClassicSelect") != std::string::npos) stream = rate;
      if (run.benchmark_name().find("BM_RawSocketCopy") != std::string::npos) raw = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double stream = 0;
  double raw = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratio is printed only if both rates were seen. A filter that excludes either benchmark
  // leaves it out.
  if (reporter.stream > 0 && reporter.raw > 0) {
    std::printf("classic stream (no conversion) / raw socket copy, bytes per second: %.4f\n",
                reporter.stream / reporter.raw);
  }
  benchmark::Shutdown();
  return 0;
}
