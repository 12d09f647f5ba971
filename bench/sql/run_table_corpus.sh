#!/usr/bin/env bash
# Every query of the SQL oracle corpus over DBF files through the table query
# beside SQLite over the same rows, in one run, with each ratio (ours /
# SQLite; below 1 means ours is faster).
#
#   bench/sql/run_table_corpus.sh [SCALE [REPETITIONS [benchmark options...]]]
#
# The table query runs as the connection runs it (a WHERE of numeric fields
# handed to the table as a dBASE filter); TABULON_BENCH_CORPUS_WHERE=range in
# the environment has the tags lend ranges and orders instead.
#
# Builds bench_table_corpus (release preset), repeats every row of the
# corpus's tables SCALE times (100 unless given; a join's result grows with
# the square of it), runs each query REPETITIONS times (5 by default; medians
# are compared) and prints the figures with their ratios, of wall-clock and
# of processor times. The repetitions of all the benchmarks run in a random
# order, ours and SQLite's interleaved: this host's speed swings by phases of
# seconds, and two sides timed one after the other would each meet a
# different phase. A query that fails at a scale (a subquery that must
# give one row gives several once rows repeat) is shown with its error. Run it
# on a quiet machine: ratios hold only for figures taken under one load.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
scale=${1:-100}
repetitions=${2:-5}
shift $(($# > 2 ? 2 : $#))

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target bench_table_corpus

out=$(mktemp "${TMPDIR:-/tmp}/tabulon_table_corpus.XXXXXX.json")
trap 'rm -f "$out"' EXIT
echo "table_corpus: rows repeated $scale times, WHERE by ${TABULON_BENCH_CORPUS_WHERE:-filter}; $(uptime)"
TABULON_BENCH_CORPUS_SCALE="$scale" build/release/bench/bench_table_corpus \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
echo "table_corpus: $(uptime)"
/usr/bin/python3 "$here/sqlite_ratios.py" "$out"
echo
/usr/bin/python3 "$here/sqlite_ratios.py" "$out" --cpu
