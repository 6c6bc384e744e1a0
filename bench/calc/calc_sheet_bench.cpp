// A full sheet of 16,384 rows of eight columns run into the active sheet,
// once by the add-in inside our own spreadsheet host (fExecQuery, the cells
// placed one by one) and once by the Norvane extension inside a real
// LibreOffice Calc (the command from its menu, the cells written in blocks).
// Both runs go to the same host stand-in in this process; the office is
// started once, before the first run, and its start is not timed. The
// ratio printed at the end is Calc's time over the sheet window's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "net/host_log.h"
#include "ratio_report.h"
#include "settings/settings.h"
#include "sheet_window_run.h"
#include "testsupport/temp_home.h"
#include "tests/support/query_files.h"
#include "tools/demo_environment.h"

namespace {

constexpr int kRows = 16384;
constexpr int kColumns = 8;
constexpr const char* kDescription = "Full sheet of eight columns";
const std::string kSelect = "SELECT ID, CODE, QTY, PRICE, DAY, NAME, QTY * 2, PRICE * 2 FROM NORVDEMO/BIGFILE WHERE ID <= " +
                            std::to_string(kRows);

struct Setup {
  testsupport::TempHome home;
  std::unique_ptr<nvclient::DemoEnvironment> environment;

  Setup() {
    hostemu::net::SetHostLogSink([](std::string_view) {});
    environment = std::make_unique<nvclient::DemoEnvironment>(home.path() / "host");
    std::filesystem::create_directories(home.path() / "queries");
    settings::Write(settings::Key::QdxPath, (home.path() / "queries").string());
    addintest::WriteStatement(home.path() / "queries" / "FULL.QDX", kDescription, 0, kColumns,
                              nvclient::kSocketSystem, kSelect);
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// The extension's driver (calc_driver.py): one office for every iteration.
class CalcDriver {
 public:
  CalcDriver() {
    // The office finds the add-in's libraries where this program's are.
    setenv("NORVANE_LIB_PATH", testsupport::LibDir().c_str(), 0);
    const std::string source = NORVANE_SOURCE_FOLDER;
    const std::string command = "PYTHONPATH='" + source + "/calc/tests:" + source + "/calc/launcher' /usr/bin/python3 '" +
                                source + "/bench/calc/calc_driver.py' '" + kDescription + "'";
    int toDriver[2];
    if (pipe(toDriver) != 0) return;
    // The write end stays here: a driver holding it too would never see its
    // input end, and the benchmark would wait for it forever.
    fcntl(toDriver[1], F_SETFD, FD_CLOEXEC);
    // The driver answers on its stdout, which popen reads; its stdin is the pipe.
    const std::string withInput = command + " <&" + std::to_string(toDriver[0]);
    out_ = popen(withInput.c_str(), "r");
    close(toDriver[0]);
    in_ = fdopen(toDriver[1], "w");
    char line[64] = {};
    ready_ = out_ && fgets(line, sizeof line, out_) && std::string(line).rfind("ready", 0) == 0;
  }
  ~CalcDriver() {
    if (in_) fclose(in_);
    if (out_) pclose(out_);
  }
  bool ready() const { return ready_; }
  // Seconds the command took and the cells placed; false when the driver failed.
  bool run(double& seconds, long& cells) {
    std::fputs("run\n", in_);
    std::fflush(in_);
    char line[128] = {};
    return fgets(line, sizeof line, out_) && std::sscanf(line, "%lf %ld", &seconds, &cells) == 2;
  }

 private:
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  bool ready_ = false;
};

void BM_SheetWindow(benchmark::State& state) {
  TheSetup();
  long cells = 0;
  bool quiet = true;
  for (auto _ : state) {
    const nvbench::SheetWindowRun run = nvbench::RunQueryInSheetWindow(kDescription);
    if (!run.opened) {
      state.SkipWithError("the add-in did not open");
      break;
    }
    state.SetIterationTime(run.seconds);
    cells = run.rows * kColumns;
    quiet = quiet && run.quiet;
  }
  if (cells != static_cast<long>(kRows) * kColumns || !quiet) {
    state.SkipWithError("the sheet window did not place every cell");
  }
  state.counters["cells"] = static_cast<double>(cells);
}

void BM_CalcExtension(benchmark::State& state) {
  TheSetup();
  static CalcDriver driver;  // the office starts here, outside the timed runs
  if (!driver.ready()) {
    state.SkipWithError("LibreOffice with the extension did not start");
    return;
  }
  long cells = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!driver.run(seconds, cells)) {
      state.SkipWithError("the Calc run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  if (cells != static_cast<long>(kRows) * kColumns) state.SkipWithError("Calc did not place every cell");
  state.counters["cells"] = static_cast<double>(cells);
}

BENCHMARK(BM_SheetWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_CalcExtension)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  nvbench::FiguresReporter reporter([](const nvbench::RunFigures& figures) {
    const double sheet = figures.time("BM_SheetWindow");
    const double calc = figures.time("BM_CalcExtension");
    if (sheet > 0 && calc > 0) {
      std::printf("16,384 x 8 cells: sheet window %.0f ms, Calc %.0f ms; time ratio (Calc / sheet window) %.2f\n",
                  sheet, calc, calc / sheet);
    }
  });
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
