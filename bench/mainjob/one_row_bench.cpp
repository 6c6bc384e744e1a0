// A one-row `norvane run` into .csv, start-up included (loading the add-in,
// the engine and the router, reading the settings, signing on), next to the
// sqlite3 program reading the same row from the host stand-in's own storage
// into a file. Each iteration runs both, one after the other, so that the
// ratio is taken on the same machine load; the figure that counts is the
// ratio of their median wall times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "net/host_log.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "testsupport/temp_home.h"
#include "tests/support/query_files.h"
#include "tools/demo_environment.h"

namespace {

const std::string kSelect = "SELECT ID, CODE, QTY, PRICE, DAY, NAME FROM NORVDEMO/BIGFILE WHERE ID = 1";

struct Setup {
  testsupport::TempHome home;
  std::unique_ptr<nvclient::DemoEnvironment> environment;
  std::filesystem::path query;
  std::string peerSelect;  // the same row, as sqlite3 reads it from the storage file

  Setup() {
    hostemu::net::SetHostLogSink([](std::string_view) {});
    environment = std::make_unique<nvclient::DemoEnvironment>(home.path() / "host");
    std::filesystem::create_directories(home.path() / "queries");
    settings::Write(settings::Key::QdxPath, (home.path() / "queries").string());
    query = addintest::WriteStatement(home.path() / "queries" / "ONE.QDX", "One row", 0, 6, nvclient::kSocketSystem,
                                      kSelect);
    const auto storage = hostemu::storage::Database::open(home.path() / "host");
    peerSelect = "SELECT * FROM " + storage->memberTable({"NORVDEMO", "BIGFILE", ""}) + " WHERE ID = 1";
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_OneRowRunNextToSqlite(benchmark::State& state) {
  Setup& setup = TheSetup();
  const std::string job = (testsupport::LibDir().parent_path() / "bin" / "norvane-job").string();
  const std::string storage = (setup.home.path() / "host" / "host.sqlite").string();
  const auto csv = setup.home.path() / "one.csv";
  const auto peerCsv = setup.home.path() / "peer.csv";
  std::vector<double> runs;
  std::vector<double> peers;
  for (auto _ : state) {
    const nvbench::ChildRun run = nvbench::RunChild({job, "run", setup.query.string(), csv.string()});
    const nvbench::ChildRun peer = nvbench::RunChild({"sqlite3", "-readonly", "-csv", storage, setup.peerSelect}, peerCsv);
    if (!run.ok || !peer.ok) {
      state.SkipWithError(!run.ok ? "norvane-job run failed" : "sqlite3 failed (is the sqlite3 package there?)");
      break;
    }
    runs.push_back(run.seconds);
    peers.push_back(peer.seconds);
  }
  const double run = Median(runs);
  const double peer = Median(peers);
  state.counters["run_ms"] = 1000 * run;
  state.counters["sqlite3_ms"] = 1000 * peer;
  state.counters["ratio"] = peer > 0 ? run / peer : 0;
}

BENCHMARK(BM_OneRowRunNextToSqlite)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
