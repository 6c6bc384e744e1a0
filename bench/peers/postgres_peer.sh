#!/usr/bin/env bash
# The record path next to PostgreSQL 15: the same 100,000 rows of the
# sample's NORVDEMO/BIGFILE read through the engine (engine_dbs_bench,
# engine_classic_bench: Select/1, records/s) and by `psql \copy ... TO
# '/dev/null'` over TCP (psql's own \timing of it) from a PostgreSQL started
# here in a scratch folder, in interleaved rounds; prints each round's rates
# and the median ratios.
#
#   bench/peers/postgres_peer.sh [BUILD_DIR] [ROUNDS]
#
# Needs postgresql-15 (Debian), sqlite3 and a build with benchmarks
# (cmake --preset default). Never part of the tests.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
. "$(dirname "$0")/postgres_scratch.sh"

echo "rows: $rows"
for round in $(seq "$rounds"); do
  # psql's own timing of the \copy: its start and connection are not counted.
  ms=$(printf '\\timing on\n\\copy (SELECT * FROM bigfile) TO /dev/null CSV\n' | psql_tcp | awk '/^Time:/ { print $2 }')
  psql_rate=$(awk -v r="$rows" -v ms="$ms" 'BEGIN { printf "%.0f", r / (ms / 1000) }')
  for stream in dbs classic; do
    "$build/bench/engine_${stream}_bench" --benchmark_filter='^Select/1/' \
      --benchmark_out="$scratch/$stream.json" --benchmark_out_format=json >/dev/null 2>&1
    rate=$(python3 -c 'import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(round(next(r["records/s"] for r in runs if r["name"].startswith("Select/1/"))))' "$scratch/$stream.json")
    echo "round $round: psql \\copy $psql_rate rows/s; $stream stream $rate rows/s; ratio $(awk -v a="$rate" -v b="$psql_rate" 'BEGIN { printf "%.2f", a / b }')"
    echo "$stream $(awk -v a="$rate" -v b="$psql_rate" 'BEGIN { printf "%.4f", a / b }')" >> "$scratch/ratios"
  done
done
for stream in dbs classic; do
  echo "median ratio to psql \\copy, $stream stream: $(awk -v s=$stream '$1 == s { print $2 }' "$scratch/ratios" | median)"
done
