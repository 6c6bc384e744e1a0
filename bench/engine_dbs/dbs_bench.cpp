// Records per second of a 100,000-row SELECT through the database-server
// stream (socket link), without field conversion (0x00) and with it (0x01),
// and of a raw loopback TCP copy of the same record bytes. The ratio of the
// two is printed at the end: what the engine, the datastream and the host's
// SQL cost on top of moving the bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "loopback_copy.h"
#include "net/host_log.h"
#include "sample/sample.h"
#include "testsupport/temp_home.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

constexpr const char* kSelect = "SELECT * FROM NORVDEMO/BIGFILE";

struct Setup {
  testsupport::TempHome home;
  std::unique_ptr<nvclient::DemoEnvironment> environment;
  std::unique_ptr<nvclient::TransferEngine> engine;
  std::vector<uint8_t> records;  // one run's records back to back

  Setup() {
    hostemu::net::SetHostLogSink([](std::string_view) {});
    environment = std::make_unique<nvclient::DemoEnvironment>(home.path() / "host");
    engine = std::make_unique<nvclient::TransferEngine>();
  }
  std::size_t select(uint8_t conversion, std::vector<uint8_t>* keep) {
    nvclient::Conversation c(*engine, nvclient::kSocketSystem);
    if (c.start(kSelect).rc != TF_RC_OK) return 0;
    std::size_t rows = 0;
    uint32_t conversation = c.id();
    for (;;) {
      const nvclient::CallResult r = engine->call(&conversation, TF_GET_RECORD, {}, "SYSTEM(SOCKHOST)", conversion);
      if (r.rc != TF_RC_OK) break;
      ++rows;
      if (keep) keep->insert(keep->end(), r.data.begin(), r.data.end());
    }
    return rows;
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_DbsSelect(benchmark::State& state) {
  Setup& setup = TheSetup();
  std::size_t rows = 0;
  for (auto _ : state) rows += setup.select(static_cast<uint8_t>(state.range(0)), nullptr);
  if (rows == 0) state.SkipWithError("the SELECT returned no rows");
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_RawLoopbackCopy(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (setup.records.empty()) setup.select(0, &setup.records);
  std::size_t copies = 0;
  for (auto _ : state) copies += nvbench::LoopbackCopy(setup.records) ? 1 : 0;
  const auto rows = static_cast<double>(copies) * static_cast<double>(hostemu::sample::kBigFileRows);
  state.SetBytesProcessed(static_cast<int64_t>(copies * setup.records.size()));
  state.counters["records/s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DbsSelect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawLoopbackCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the ratio after the runs, from the reported rates.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("records/s");
      if (it == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      if (name.rfind("BM_DbsSelect/0/", 0) == 0) stream_ = it->second.value;
      if (name.rfind("BM_RawLoopbackCopy", 0) == 0) raw_ = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (stream_ > 0 && raw_ > 0) {
      std::printf("database-server stream: %.0f records/s; raw loopback copy: %.0f records/s; ratio %.4f\n",
                  stream_, raw_, stream_ / raw_);
    }
  }

 private:
  double stream_ = 0;
  double raw_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
