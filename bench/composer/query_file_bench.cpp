// A large query through the composer's file path: compose the statement of
// 1,000 selected fields, write the query file to disk, read it back into a
// fresh model. Reported time is per query (all three steps).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "composer/query_file.h"
#include "composer/statement.h"

namespace {

namespace fs = std::filesystem;
using namespace composer;

constexpr std::size_t kFields = 1000;

// Two files of 500 fields each, all selected, joined once, with a few
// conditions and sort keys. Its statement is longer than a Save accepts;
// the file is written all the same to measure the format at this size.
QueryModel LargeQuery() {
  QueryModel m;
  m.takeOverFiles({{"QGPL/CUSTOMER", "Customers"}, {"QGPL/ORDERS", "Orders"}});
  for (std::size_t i = 0; i < kFields; ++i) {
    const auto file = static_cast<int16_t>(i % 2);
    m.appendCatalogField({file, "FIELD" + std::to_string(i), kNoFunction, i % 3 ? "PACK" : "CHAR",
                          "Field number " + std::to_string(i)});
    m.addSelectedField(i);
  }
  m.setFunction({2, 4, 6}, kSum);
  m.addJoin({"FIELD0", 0, "FIELD1", 1, JoinOperator::Equal});
  m.addRecordCondition(0, {ConditionOperator::Equal, false, kConstant, false, "A%"});
  m.addRecordCondition(3, {ConditionOperator::GreaterOrEqual, false, kParameter, true, "Low"});
  m.addGroupCondition(2, {ConditionOperator::Greater, false, kConstant, false, "100"});
  for (std::size_t k = 1; k <= 10; ++k) m.addSortKey(k * 7);
  return m;
}

void ComposeWriteRead(benchmark::State& state) {
  QueryModel query = LargeQuery();
  const fs::path path = fs::temp_directory_path() / ("norvane-bench-" + std::to_string(::getpid()) + ".QDX");
  for (auto _ : state) {
    query.composeStatement();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << FormatQueryFile(query.data());
    QueryModel read;
    std::ifstream in(path, std::ios::binary);
    if (ReadQueryContent(in, read) != ReadOutcome::Ok) state.SkipWithError("read back failed");
    benchmark::DoNotOptimize(read.data().selected.size());
  }
  fs::remove(path);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(ComposeWriteRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
