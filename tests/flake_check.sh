#!/usr/bin/env bash
# Runs the sanitizer build's whole suite N times (default 5) while stress-ng
# keeps every core busy, and lists every test that failed even once, with how
# often. A test that fails under load has a fault: find it, do not rerun it.
#
#   tests/flake_check.sh [RUNS] [CTEST ARGS]...
#
# Expects build-asan/ to be built (./norvane test builds it).
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
jobs=${NORVANE_JOBS:-$(nproc)}

if ! command -v stress-ng >/dev/null; then
  echo "stress-ng is missing: apt-get install stress-ng" >&2
  exit 2
fi
[[ -d build-asan ]] || { echo "Build the suite first: ./norvane test" >&2; exit 2; }

stress-ng --cpu "$(nproc)" --cpu-load 80 --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null' EXIT

declare -A failures=()
for ((run = 1; run <= runs; run++)); do
  started=$(date +%s)
  (cd build-asan && ctest -j "$jobs" --timeout 600 "$@" >"Testing/flake-run-$run.log" 2>&1)
  status=$?
  failed=()
  if ((status != 0)) && [[ -f build-asan/Testing/Temporary/LastTestsFailed.log ]]; then
    mapfile -t failed < <(cut -d: -f2 build-asan/Testing/Temporary/LastTestsFailed.log)
  fi
  for test in "${failed[@]}"; do failures[$test]=$((${failures[$test]:-0} + 1)); done
  echo "run $run of $runs: ${#failed[@]} failed, $(($(date +%s) - started)) s (log: build-asan/Testing/flake-run-$run.log)"
done

if ((${#failures[@]} == 0)); then
  echo "No test failed in $runs runs under load."
  exit 0
fi
echo "Failed at least once in $runs runs under load:"
for test in "${!failures[@]}"; do echo "  $test: ${failures[$test]} of $runs"; done | sort
exit 1
