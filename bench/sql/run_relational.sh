#!/usr/bin/env bash
# ORDER BY, GROUP BY, DISTINCT and joins of the SQL engine beside SQLite on
# the same rows and query texts, in one run, with each ratio (ours / SQLite;
# below 1 means ours is faster).
#
#   bench/sql/run_relational.sh [RECORDS [REPETITIONS [benchmark options...]]]
#
# Builds bench_select_relational (release preset), runs every benchmark
# REPETITIONS times (3 by default; medians are compared) over RECORDS rows
# (1,000,000 unless given) and prints the figures with their ratios, of
# wall-clock and of processor times. Run it on a quiet machine: ratios hold
# only for figures taken under one load.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
records=${1:-1000000}
repetitions=${2:-3}
shift $(($# > 2 ? 2 : $#))

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target bench_select_relational

out=$(mktemp "${TMPDIR:-/tmp}/tabulon_relational.XXXXXX.json")
trap 'rm -f "$out"' EXIT
echo "select_relational: $records rows; $(uptime)"
TABULON_BENCH_RECORDS="$records" build/release/bench/bench_select_relational \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
echo "select_relational: $(uptime)"
/usr/bin/python3 "$here/sqlite_ratios.py" "$out"
echo
/usr/bin/python3 "$here/sqlite_ratios.py" "$out" --cpu
