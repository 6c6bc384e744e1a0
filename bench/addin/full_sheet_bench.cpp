// A full sheet (16,384 rows of NORVDEMO/BIGFILE, six columns) run into the
// active sheet by the add-in's fExecQuery inside the spreadsheet host, best
// fit included, and saved as .xlsx; next to the engine's own read of the
// same rows through EHNTF_STF. The ratio printed at the end is what the
// sheet side (cells, best fit, saving) adds on top of the transfer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "net/host_log.h"
#include "settings/settings.h"
#include "sheet/files.h"
#include "sheet/host.h"
#include "sheet_window_run.h"
#include "ratio_report.h"
#include "testsupport/temp_home.h"
#include "tests/support/query_files.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

// The same statement feeds both benchmarks, so the add-in run and the engine read fetch the same
// kRows rows; the row count goes into the WHERE clause as text.
constexpr int kRows = 16384;
const std::string kSelect =
    "SELECT ID, CODE, QTY, PRICE, DAY, NAME FROM NORVDEMO/BIGFILE WHERE ID <= " + std::to_string(kRows);

// Built once for the whole program: a temporary home, the demo host under it, and a query folder
// that the settings point at, holding one query described as "Full sheet".
struct Setup {
  testsupport::TempHome home;
  std::unique_ptr<nvclient::DemoEnvironment> environment;

  Setup() {
    // An empty sink keeps the host's log lines out of the benchmark's console output.
    hostemu::net::SetHostLogSink([](std::string_view) {});
    environment = std::make_unique<nvclient::DemoEnvironment>(home.path() / "host");
    std::filesystem::create_directories(home.path() / "queries");
    settings::Write(settings::Key::QdxPath, (home.path() / "queries").string());
    // The description written here is the text that RunQueryInSheetWindow picks in the Run Query
    // dialog, so the two must match.
    addintest::WriteStatement(home.path() / "queries" / "FULL.QDX", "Full sheet", 0x20, 6, nvclient::kSocketSystem,
                              kSelect);
  }
};

// A function-local static sets up on the first call and lives to program exit, so either benchmark
// can run alone under a filter and still find the host and query file.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_FullSheetThroughTheAddin(benchmark::State& state) {
  Setup& setup = TheSetup();
  int64_t rows = 0;
  double querySeconds = 0;
  double saveSeconds = 0;
  bool quiet = true;
  for (auto _ : state) {
    // Saving is timed apart from the command: run.seconds covers only fExecQuery, and this adds
    // the save time to saveSeconds.
    const auto save = [&](sheet::SheetHost& host) {
      const auto start = std::chrono::steady_clock::now();
      sheet::SaveWorkbook(setup.home.path() / "full.xlsx", host.workbook());
      saveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Each iteration gets a fresh sheet host with the add-in opened anew, so its real time also
    // counts opening and closing the add-in.
    const nvbench::SheetWindowRun run = nvbench::RunQueryInSheetWindow("Full sheet", save);
    if (!run.opened) {
      state.SkipWithError("the add-in did not open");
      break;
    }
    querySeconds += run.seconds;
    rows += run.rows;
    // One iteration that showed any message box makes the whole benchmark count as failed.
    quiet = quiet && run.quiet;
  }
  // A failed benchmark is left out by FiguresReporter, so main then prints no ratio.
  if (rows == 0 || !quiet) state.SkipWithError("the query placed no rows");
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  // Per-iteration averages in milliseconds: for example, 3 iterations with 1.5 s of query time in
  // total give 500 ms.
  state.counters["query_ms"] = 1000 * querySeconds / static_cast<double>(state.iterations());
  state.counters["save_ms"] = 1000 * saveSeconds / static_cast<double>(state.iterations());
}

void BM_EngineReadOfTheSameRows(benchmark::State& state) {
  TheSetup();
  nvclient::TransferEngine engine;
  int64_t rows = 0;
  for (auto _ : state) {
    nvclient::Conversation c(engine, nvclient::kSocketSystem);
    // A refused start stops the loop; the rate below is then built from whatever rows earlier
    // iterations counted.
    if (c.start(kSelect).rc != TF_RC_OK) {
      state.SkipWithError("the SELECT was refused");
      break;
    }
    c.fields();
    rows += static_cast<int64_t>(c.records(0x01).size());
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// Iterations repeat for at least two seconds, and real time is used so that waiting on the host
// counts.
BENCHMARK(BM_FullSheetThroughTheAddin)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineReadOfTheSameRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The callback runs once after every benchmark has reported. Dividing the engine's rate by the
  // sheet's gives the time ratio: at 100,000 and 25,000 rows/s it prints 4.00.
  nvbench::FiguresReporter reporter([](const nvbench::RunFigures& figures) {
    const double sheet = figures.counter("BM_FullSheetThroughTheAddin", "rows/s");
    const double engine = figures.counter("BM_EngineReadOfTheSameRows", "rows/s");
    if (sheet > 0 && engine > 0) {
      std::printf("full sheet through the add-in: %.0f rows/s; engine read alone: %.0f rows/s; "
                  "time ratio (sheet run / engine read) %.2f\n",
                  sheet, engine, engine / sheet);
    }
  });
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
