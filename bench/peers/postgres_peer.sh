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
pgbin=/usr/lib/postgresql/15/bin
scratch=$(mktemp -d /tmp/nvpeer.XXXXXX)
chmod 755 "$scratch"
host_pid=""
cleanup() {
  [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null || true
  [[ -d $scratch/pg ]] && runuser -u postgres -- "$pgbin/pg_ctl" -D "$scratch/pg" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

as_postgres() { if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }

# The rows: the sample database, exported as CSV from the host's storage.
"$build/bin/hostemu" --data "$scratch/host" --sample --db-port 0 --appc-port 0 >/dev/null 2>&1 &
host_pid=$!
for _ in $(seq 100); do [[ -s $scratch/host/host.sqlite ]] && sqlite3 "$scratch/host/host.sqlite" \
  "SELECT 1 FROM files WHERE name='BIGFILE'" 2>/dev/null | grep -q 1 && break; sleep 0.1; done
sleep 0.5
kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""
table=$(sqlite3 "$scratch/host/host.sqlite" "SELECT 'mbr_' || m.id FROM members m JOIN files f ON f.id = m.file_id \
  JOIN libraries l ON l.id = f.library_id WHERE l.name = 'NORVDEMO' AND f.name = 'BIGFILE'")
sqlite3 -csv "$scratch/host/host.sqlite" "SELECT * FROM $table" > "$scratch/bigfile.csv"
columns=$(sqlite3 "$scratch/host/host.sqlite" "PRAGMA table_info($table)" | awk -F'|' '{
  type = ($3 == "INTEGER") ? "bigint" : ($3 == "REAL") ? "double precision" : "text";
  printf "%s%s %s", (NR > 1 ? ", " : ""), tolower($2), type }')
rows=$(wc -l < "$scratch/bigfile.csv")
chmod 644 "$scratch/bigfile.csv"

# PostgreSQL on a free loopback port, its socket in the scratch folder.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$scratch/pg" && chown postgres "$scratch/pg" 2>/dev/null || true
as_postgres "$pgbin/initdb" -D "$scratch/pg" -A trust -U bench >/dev/null
as_postgres "$pgbin/pg_ctl" -D "$scratch/pg" -l "$scratch/pg/log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $scratch/pg -c fsync=off" start >/dev/null
psql_tcp() { psql -X -q -h 127.0.0.1 -p "$port" -U bench -d postgres "$@"; }
psql_tcp -c "CREATE TABLE bigfile($columns)"
psql_tcp -c "\\copy bigfile FROM '$scratch/bigfile.csv' CSV"

echo "rows: $rows"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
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
