# Sourced by the PostgreSQL peer scripts: the sample's NORVDEMO/BIGFILE rows
# (from a host stand-in started once in $scratch) loaded into a PostgreSQL 15
# started in $scratch (a new scratch folder) on a free loopback port. Expects
# $build; sets $scratch and $rows and defines psql_tcp and median; stops what
# it started and removes the scratch folder on exit.
scratch=$(mktemp -d /tmp/nvpeer.XXXXXX)
chmod 755 "$scratch"
pgbin=/usr/lib/postgresql/15/bin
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

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
