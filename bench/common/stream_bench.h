// The throughput and memory benchmarks of the two transfer streams, shared
// by engine_classic_bench and engine_dbs_bench: a 100,000-row SELECT through
// EHNTF_STF (the engine loaded by name) against the host stand-in running as
// a process of its own, so that this process holds the client alone. Each
// run also times, in the same run, a raw loopback copy of the same record
// bytes and the SQLite command-line CSV export of the same table from the
// host's own storage, and prints the stream's rate as ratios to both, then
// the client's peak memory at 10,000 and 100,000 rows.
#pragma once

namespace nvbench {

enum class Stream { kClassic, kDatabaseServer };

// Registers and runs the benchmarks of `stream`; the program's main.
int RunStreamBenchmarks(int argc, char** argv, Stream stream);

}  // namespace nvbench
