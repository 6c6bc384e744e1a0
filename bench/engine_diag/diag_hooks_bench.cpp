// The cost of the hooks per call with both facilities off (no trace file
// value, no diagnostics module): the message pump and the setup test,
// next to the same call without the hooks. With the internal trace on, for
// comparison, each call also formats and writes one entry.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "api/tf_codes.h"
#include "diag/diag_hooks.h"
#include "platform/registry.h"

namespace {

const std::string kInstallationKey = "SOFTWARE\\Velmora\\VL/Ostra\\CurrentVersion";

// A data root of its own for the benchmark's registry and trace file.
struct BenchHome {
  std::filesystem::path path;
  BenchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    setenv("NORVANE_HOME", path.c_str(), 1);
  }
  ~BenchHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

struct CallArea {
  uint8_t buffer[4096] = {};
  uint32_t convId = 7;
  uint8_t* returned = nullptr;
  int32_t length = 0;
  int32_t second = 0;
  TfCall call;
  CallArea() {
    call.lpdwRtrConvId = &convId;
    call.bFunction = TF_GET_RECORD;
    call.lpachBufferAddress = buffer;
    call.nBufferLength = sizeof buffer;
    call.lplpachReturnAddress = &returned;
    call.lpnReturnLength = &length;
    call.lpnReturnCodeSecond = &second;
  }
  // What a record fetch does to the outputs.
  uint32_t Dispatch() {
    returned = buffer;
    length = 120;
    return TF_RC_OK;
  }
};

void CallWithoutHooks(benchmark::State& state) {
  CallArea area;
  for (auto _ : state) benchmark::DoNotOptimize(area.Dispatch());
}
BENCHMARK(CallWithoutHooks);

void CallWithHooksBothOff(benchmark::State& state) {
  BenchHome home;
  CallArea area;
  diag::EngineDiagnostics hooks(kInstallationKey, {});
  for (auto _ : state) benchmark::DoNotOptimize(hooks.ObserveCall(area.call, [&] { return area.Dispatch(); }));
}
BENCHMARK(CallWithHooksBothOff);

void CallWithInternalTraceOn(benchmark::State& state) {
  BenchHome home;
  platform::RegWriteString(platform::HKEY_LOCAL_MACHINE, (kInstallationKey + "\\Q32TFW").c_str(),
                           diag::kTraceFileValue, (home.path / "bench.trc").string());
  CallArea area;
  diag::RouterTables tables;
  tables.ebcdicToAscii = [](uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    return true;
  };
  diag::EngineDiagnostics hooks(kInstallationKey, tables);
  for (auto _ : state) benchmark::DoNotOptimize(hooks.ObserveCall(area.call, [&] { return area.Dispatch(); }));
}
BENCHMARK(CallWithInternalTraceOn);

}  // namespace

BENCHMARK_MAIN();
