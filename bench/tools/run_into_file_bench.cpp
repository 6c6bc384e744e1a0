// ./norvane run into a file of its own: norvane-job started as a process
// per run, as a person starts it, writing 16,384 rows of NORVDEMO/BIGFILE
// (six columns) into .csv and into .xlsx; next to its peers on the same
// rows in the same run: the sqlite3 program exporting them as CSV into a
// file, and the floor of an .xlsx writer, sqlite3 reading the rows and
// libxlsxwriter writing them in constant-memory mode. Then the job's peak
// memory at 1,000 and at 1,000,000 rows into .xlsx. Every speed figure is
// printed as a ratio to its peer measured in this run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "ratio_report.h"
#include "net/host_log.h"
#include "storage/database.h"
#include "testsupport/temp_home.h"
#include "tests/support/query_files.h"
#include "tools/demo_environment.h"

namespace {

constexpr int kSheetRows = 16384;
const std::string kColumns = "ID, CODE, QTY, PRICE, DAY, NAME";

struct Setup {
  testsupport::TempHome home;
  std::unique_ptr<nvclient::DemoEnvironment> environment;
  std::filesystem::path database;
  std::string table;

  Setup() {
    hostemu::net::SetHostLogSink([](std::string_view) {});
    environment = std::make_unique<nvclient::DemoEnvironment>(home.path() / "host");
    database = home.path() / "host" / "host.sqlite";
    table = hostemu::storage::Database::open(home.path() / "host")->memberTable({"NORVDEMO", "BIGFILE", ""});
    Query("SHEET.QDX", "SELECT " + kColumns + " FROM NORVDEMO/BIGFILE WHERE ID <= " + std::to_string(kSheetRows));
    Query("SMALL.QDX", "SELECT " + kColumns + " FROM NORVDEMO/BIGFILE WHERE ID <= 1000");
    // A million rows: each of the first 100,000 ten times.
    Query("MILLION.QDX", "SELECT T1.ID, T1.CODE, T1.QTY, T1.PRICE, T1.DAY, T1.NAME FROM NORVDEMO/BIGFILE T1, "
                         "NORVDEMO/BIGFILE T2 WHERE T2.ID <= 10");
  }
  void Query(const std::string& name, const std::string& statement) {
    addintest::WriteStatement(home.path() / name, name, 0, 6, nvclient::kSocketSystem, statement);
  }
  std::filesystem::path path(const std::string& name) const { return home.path() / name; }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

nvbench::ChildRun Job(const std::string& query, const std::string& output) {
  const Setup& s = TheSetup();
  return nvbench::RunChild({(testsupport::BinDir() / "norvane-job").string(), "run", s.path(query).string(), s.path(output).string(),
              "--quiet"});
}

void RunIntoCsv(benchmark::State& state) {
  for (auto _ : state)
    if (!Job("SHEET.QDX", "run.csv").ok) state.SkipWithError("norvane-job failed");
}

void SqliteCsvIntoFile(benchmark::State& state) {
  const Setup& s = TheSetup();
  const std::string select = "SELECT * FROM " + s.table + " LIMIT " + std::to_string(kSheetRows);
  for (auto _ : state)
    if (!nvbench::RunChild({"sqlite3", "-readonly", "-csv", s.database.string(), select}, s.path("sqlite.csv")).ok)
      state.SkipWithError("the sqlite3 program could not export the table (is it installed?)");
}

void RunIntoXlsx(benchmark::State& state) {
  for (auto _ : state)
    if (!Job("SHEET.QDX", "run.xlsx").ok) state.SkipWithError("norvane-job failed");
}

// The floor of an .xlsx writer: the rows read with SQLite and each value
// written with libxlsxwriter in constant-memory mode, nothing else.
void SqliteXlsxFloor(benchmark::State& state) {
  const Setup& s = TheSetup();
  const std::string select = "SELECT * FROM " + s.table + " LIMIT " + std::to_string(kSheetRows);
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(s.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(s.path("floor.xlsx").c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_row_t row = 0;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
          worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c),
                                 reinterpret_cast<const char*>(sqlite3_column_text(statement, c)), nullptr);
        } else {
          worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), sqlite3_column_double(statement, c), nullptr);
        }
      }
      ++row;
    }
    if (workbook_close(book) != LXW_NO_ERROR || row != kSheetRows) state.SkipWithError("the floor wrote no file");
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
}

void PeakMemory(benchmark::State& state) {
  const bool million = state.range(0) == 1;
  long peak = 0;
  for (auto _ : state) {
    const nvbench::ChildRun run = Job(million ? "MILLION.QDX" : "SMALL.QDX", "peak.xlsx");
    if (!run.ok) state.SkipWithError("norvane-job failed");
    peak = std::max(peak, run.peakKilobytes);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(RunIntoCsv)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(SqliteCsvIntoFile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(RunIntoXlsx)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(SqliteXlsxFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(PeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Prints the ratios of the run's own figures at the end.
static void PrintRatios(const nvbench::RunFigures& figures) {
  auto ratio = [&](const char* a, const char* b) {
    return figures.time(b) > 0 ? figures.time(a) / figures.time(b) : 0.0;
  };
  std::printf("16,384 rows into .csv: %.2fx sqlite3 -csv into a file (target <= 1.5)\n",
              ratio("RunIntoCsv", "SqliteCsvIntoFile"));
  std::printf("16,384 rows into .xlsx: %.2fx sqlite3 + libxlsxwriter constant memory (target <= 1.2)\n",
              ratio("RunIntoXlsx", "SqliteXlsxFloor"));
  const double small = figures.counter("PeakMemory/0", "peak_MB");
  const double million = figures.counter("PeakMemory/1", "peak_MB");
  std::printf("peak memory into .xlsx: 1,000 rows %.1f MB, 1,000,000 rows %.1f MB: %.1f MB more (target <= 20)\n",
              small, million, million - small);
}

int main(int argc, char** argv) {
  nvbench::FiguresReporter reporter(PrintRatios);
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
