// What table-driven text conversion costs the engine's record path: the
// fields of a customer record (two names, a city, a date, zoned and packed
// amounts) converted from host form as TF_GET_RECORD converts them with
// conversion code 1, interleaved in the same run:
// - `FixedTable`: texts through a fixed 256-byte CCSID 37 -> OEM 850 table
//   inline, without counting (the reference: a table compiled in);
// - `RouterTables`: texts as a stream converts them, by the request's
//   tables taken from the router's EHNDT_EBCDICToASCII for the configured
//   CCSID (built from iconv), substitutes noted;
// - `FieldCcsid`: the same by the field's own CCSID (the database server's
//   descriptions), equal to the configured, through the conversion by CCSID;
// - `OtherFieldCcsid`: a field CCSID (500) other than the configured one.
// The request's tables are taken at the first record, once, as a stream
// takes them once per request. Decimal fields go through the data transform
// library in every variant. The figures printed at the end are records/s
// over the reference's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "api/engine_state.h"
#include "api/tf_codes.h"
#include "links/router_appc.h"
#include "platform/codepage.h"
#include "ratio_report.h"
#include "routercore/setup.h"
#include "streams/field_conversion.h"

namespace {

struct Field {
  uint8_t type;
  std::size_t length;
};

// A record of the sample's BIGFILE shape: CHAR 30, CHAR 30, CHAR 20, DATE,
// ZONED 9, PACKED 11,2, CHAR 10.
constexpr std::array<Field, 7> kFields{{{TF_TYPE_CHARACTER, 30},
                                        {TF_TYPE_CHARACTER, 30},
                                        {TF_TYPE_CHARACTER, 20},
                                        {TF_TYPE_DATE, 10},
                                        {TF_TYPE_ZONED, 9},
                                        {TF_TYPE_PACKED, 6},
                                        {TF_TYPE_CHARACTER, 10}}};

// Sets up a data root with the router's modules registered and binds the
// engine's data transform library, once.
bool Prepare() {
  static const bool ready = [] {
    char folder[] = "/tmp/nvrecordpathXXXXXX";
    if (::mkdtemp(folder) == nullptr) return false;
    ::setenv("NORVANE_HOME", folder, 1);
    const auto lib = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib";
    std::string error;
    if (!routercore::InstallRouter(lib.string(), &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    std::ofstream(std::filesystem::path(folder) / "router.ini") << "[Router]\nHostCCSID=37\n";
    return ProcessAttach() && Engine().dtw.ZonedToDos != nullptr;
  }();
  return ready;
}

// A text in CCSID 37, blank-padded to its field.
void AppendHostText(const char* utf8, std::size_t length, std::vector<uint8_t>& record) {
  std::string text;
  platform::CodePage::Find(37)->appendFromUtf8(utf8, text);
  text.resize(length, '\x40');
  record.insert(record.end(), text.begin(), text.end());
}

// The host form of one record: names beyond ASCII, a date, 9 zoned digits,
// a packed amount, a currency code.
std::vector<uint8_t> HostRecord() {
  std::vector<uint8_t> record;
  AppendHostText("M\u00fcller-\u00d8degaard", 30, record);
  AppendHostText("Fa\u00e7ade \u00c6bel\u00f8", 30, record);
  AppendHostText("K\u00f8benhavn", 20, record);
  AppendHostText("2026-12-17", 10, record);
  for (uint8_t digit = 1; digit <= 9; ++digit) record.push_back(static_cast<uint8_t>(0xF0 | digit));
  for (uint8_t b : {0x01, 0x23, 0x45, 0x67, 0x89, 0x1C}) record.push_back(b);
  AppendHostText("DKK", 10, record);
  return record;
}

// The fixed table: what the router's CCSID 37 -> 850 table holds, copied
// once into the program.
const std::array<uint8_t, 256>& FixedTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    CQ32APPC::Instance().GetEBCDICToASCIITable(t.data());
    return t;
  }();
  return table;
}

enum class Text { Fixed, Router, FieldCcsid, OtherFieldCcsid };

template <Text kText>
void BM_RecordPath(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("no router or data transform library");
    return;
  }
  const std::vector<uint8_t> host = HostRecord();
  const std::array<uint8_t, 256>& fixed = FixedTable();
  std::vector<uint8_t> record(host.size());
  engine::TextTables texts;
  for (auto _ : state) {
    record = host;
    std::size_t at = 0;
    for (const Field& field : kFields) {
      const std::span<uint8_t> bytes(record.data() + at, field.length);
      at += field.length;
      if (kText == Text::Fixed && engine::IsTextTransferType(field.type)) {
        for (uint8_t& b : bytes) b = fixed[b];
        continue;
      }
      const uint16_t ccsid = kText == Text::FieldCcsid ? 37 : kText == Text::OtherFieldCcsid ? 500 : 0;
      benchmark::DoNotOptimize(engine::ConvertReceivedField(field.type, 0x01, nullptr, bytes, texts, ccsid));
    }
    benchmark::DoNotOptimize(record.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Interleaved: each variant runs several times, alternating, so that a
// noisy moment falls on all of them.
void Register() {
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("FixedTable", BM_RecordPath<Text::Fixed>)->UseRealTime();
    benchmark::RegisterBenchmark("RouterTables", BM_RecordPath<Text::Router>)->UseRealTime();
    benchmark::RegisterBenchmark("FieldCcsid", BM_RecordPath<Text::FieldCcsid>)->UseRealTime();
    benchmark::RegisterBenchmark("OtherFieldCcsid", BM_RecordPath<Text::OtherFieldCcsid>)->UseRealTime();
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      seconds_[name.substr(0, name.find('/'))].push_back(run.GetAdjustedRealTime());
      cpu_[name.substr(0, name.find('/'))].push_back(run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double reference = Median(seconds_["FixedTable"]);
    const double referenceCpu = Median(cpu_["FixedTable"]);
    if (reference <= 0 || referenceCpu <= 0) return;
    std::printf("fixed-table reference: %.0f records/s, %.0f ns of CPU per record\n", 1e9 / reference, referenceCpu);
    for (const char* variant : {"RouterTables", "FieldCcsid", "OtherFieldCcsid"}) {
      std::printf("%s: %.3f of the reference's rate (wall), %.3f (CPU); %+.0f ns of CPU per record\n", variant,
                  reference / Median(seconds_[variant]), referenceCpu / Median(cpu_[variant]),
                  Median(cpu_[variant]) - referenceCpu);
    }
  }

 private:
  // The median time per record (ns) of a variant's rounds.
  static double Median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, std::vector<double>> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  Register();
  RatioReporter reporter;
  return nvbench::RunBenchmarks(argc, argv, reporter);
}
