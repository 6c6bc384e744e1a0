// Writers at once: each thread replaces the rows of a member of its own
// (a unit of work: clear the member, insert 100 rows, commit), as REPLACEs
// under commitment control do, at 1, 8, 32 and 64 writers. Printed: the
// REPLACEs per second, their ratio to the single writer's in the same run,
// and how many failed (none may: writers wait their turn).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/database.h"
#include "testsupport/temp_home.h"
#include "ratio_report.h"

namespace {

using hostemu::storage::Database;
using hostemu::storage::FieldDef;
using hostemu::storage::MemberRef;
using hostemu::storage::Row;
using hostemu::storage::Value;

// Each REPLACE inserts this many rows, so the shared row set built in Setup holds exactly 100
// rows.
constexpr int kRowsPerReplace = 100;
// One member is created per possible writer, so this must be at least the largest writer count
// registered below (64).
constexpr int kMostWriters = 64;

// Holds a temporary home with library LIB, file F, members M0 to M63 and the rows every writer
// inserts. It is built once and shared by every writer count.
struct Setup {
  testsupport::TempHome home;
  std::filesystem::path dir = home.path() / "host";
  std::vector<Row> rows;

  Setup() {
    auto db = Database::open(dir);
    db->createLibrary("LIB", "");
    hostemu::storage::FileSpec spec;
    spec.library = "LIB";
    spec.name = "F";
    spec.fields = {FieldDef::character("NAME", 20), FieldDef::packed("AMOUNT", 9, 2)};
    db->createFile(spec);
    // Writer n only ever touches member M<n>, so writers never clear or insert each other's rows.
    for (int writer = 0; writer < kMostWriters; ++writer) db->addMember({"LIB", "F", "M" + std::to_string(writer)}, "");
    for (int i = 0; i < kRowsPerReplace; ++i) {
      rows.push_back({Value::ofString("row " + std::to_string(i)), Value::ofDecimal(std::to_string(i) + ".25")});
    }
  }
};

// The function-local static is built on first use, so setup runs once, outside any writer thread.
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_Replaces(benchmark::State& state) {
  Setup& setup = TheSetup();
  const int writers = static_cast<int>(state.range(0));
  constexpr int kReplacesPerWriter = 20;
  // These counters accumulate over all iterations. At 8 writers, each iteration adds 8 × 20 = 160
  // to done.
  std::atomic<int64_t> done{0};
  std::atomic<int64_t> failed{0};
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
      // writer is captured by value because the loop variable changes. Everything else is captured
      // by reference, which holds because every thread is joined before the iteration ends.
      threads.emplace_back([&, writer] {
        // Each thread opens its own Database handle on the same directory rather than sharing one.
        auto db = Database::open(setup.dir);
        const MemberRef member{"LIB", "F", "M" + std::to_string(writer)};
        for (int i = 0; i < kReplacesPerWriter; ++i) {
          try {
            db->beginUnitOfWork();
            db->clearMember(member);
            db->insertRows(member, setup.rows);
            db->endUnitOfWork(true);
            ++done;
          } catch (const hostemu::storage::HostError&) {
            // The unit of work is rolled back on a HostError, so the next beginUnitOfWork starts
            // clean. The failure is counted instead of aborting the run.
            db->endUnitOfWork(false);
            ++failed;
          }
        }
      });
    }
    // Joining inside the timed loop makes each iteration last until the slowest writer finishes.
    for (std::thread& thread : threads) thread.join();
  }
  // kIsRate divides the total by elapsed real time, giving REPLACEs per second across all writers.
  state.counters["replaces/s"] = benchmark::Counter(static_cast<double>(done.load()), benchmark::Counter::kIsRate);
  state.counters["failed"] = static_cast<double>(failed.load());
}

BENCHMARK(BM_Replaces)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("replaces/s");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double one = 0;
    for (const auto& [name, rate] : rates_) {
      // This matches the single-writer run by its name prefix. If that run is absent, one stays 0
      // and no ratios are printed.
      if (name.rfind("BM_Replaces/1/", 0) == 0) one = rate;
    }
    for (const auto& [name, rate] : rates_) {
      // For example, 4000 REPLACEs/s at 8 writers against 2000 for one writer prints 2.00.
      if (one > 0) std::printf("%s: %.0f REPLACEs/s, %.2f of one writer's\n", name.c_str(), rate, rate / one);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
