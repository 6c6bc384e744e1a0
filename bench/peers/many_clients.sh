#!/usr/bin/env bash
# Many users at once: 16 and 64 clients, each reading the sample's 100,000
# rows of NORVDEMO/BIGFILE at the same time, through each stream
# (engine_dbs_bench, engine_classic_bench: ManyClients, one process per
# client) next to as many `psql \copy ... TO /dev/null` over TCP at once from
# a PostgreSQL 15 started here, and as many sqlite3 exports (the benchmark
# programs' ManySqliteExports), in interleaved rounds. Prints the aggregate
# rows/s of each and the median ratios to psql's aggregate.
#
#   bench/peers/many_clients.sh [BUILD_DIR] [ROUNDS]
#
# Needs postgresql-15 (Debian), sqlite3 and a build with benchmarks
# (cmake --preset default). Never part of the tests.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
. "$(dirname "$0")/postgres_scratch.sh"

# Aggregate rows/s of `clients` psql \copy runs started together, from the
# first start to the last end (each one's start and connection included,
# as they are for the streams' clients).
psql_crowd() {
  local clients=$1 start end
  start=$(date +%s.%N)
  for _ in $(seq "$clients"); do
    psql_tcp -c "\\copy (SELECT * FROM bigfile) TO /dev/null CSV" &
  done
  wait
  end=$(date +%s.%N)
  awk -v n="$clients" -v r="$rows" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", n * r / (b - a) }'
}

echo "rows: $rows per client"
for round in $(seq "$rounds"); do
  for clients in 16 64; do
    psql_rate=$(psql_crowd "$clients")
    for stream in dbs classic; do
      "$build/bench/engine_${stream}_bench" --benchmark_filter="^Many.*/$clients/" \
        --benchmark_out="$scratch/$stream.json" --benchmark_out_format=json >/dev/null 2>&1
      read -r rate sqlite_rate < <(python3 -c 'import json, sys
runs = {r["name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"]}
print(round(runs["ManyClients"]["rows/s"]), round(runs["ManySqliteExports"]["rows/s"]))' "$scratch/$stream.json")
      ratio=$(awk -v a="$rate" -v b="$psql_rate" 'BEGIN { printf "%.2f", a / b }')
      echo "round $round, $clients clients: psql $psql_rate rows/s; sqlite3 $sqlite_rate; $stream stream $rate; ratio to psql $ratio"
      echo "$stream $clients $ratio" >> "$scratch/ratios"
    done
  done
done
for stream in dbs classic; do
  for clients in 16 64; do
    echo "median ratio to psql's aggregate, $stream stream, $clients clients: $(awk -v s=$stream -v c=$clients \
      '$1 == s && $2 == c { print $3 }' "$scratch/ratios" | median)"
  done
done
