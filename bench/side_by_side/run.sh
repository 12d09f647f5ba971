#!/usr/bin/env bash
# Our table engine beside pgdbf, dbfread and SQLite on one table, in one run,
# with the ratios that matter to a user choosing between them.
#
#   bench/side_by_side/run.sh [RECORDS [REPETITIONS [benchmark options...]]]
#
# Builds bench_side_by_side (release preset), writes the table (1,000,000
# records unless RECORDS says otherwise) and the same rows imported into an
# SQLite database in a scratch folder, runs every benchmark REPETITIONS times
# (3 by default; medians are compared), prints each figure with its ratio to
# the peer (wall-clock times, then processor times) and removes the folder. Run it on a quiet machine: the ratios hold
# only for figures taken under the same load. TABULON_SIDE_PROGRAM names
# another build of the program (an older one, to compare before and after on
# the same table).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
records=${1:-1000000}
repetitions=${2:-3}
shift $(($# > 2 ? 2 : $#))

cd "$root"
scripts/install-deps --test
cmake --preset release >/dev/null
cmake --build --preset release --target bench_side_by_side

work=$(mktemp -d "${TMPDIR:-/tmp}/tabulon_side.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "side_by_side: writing $records records into $work"
/usr/bin/python3 "$here/make_people_table.py" "$work" "$records"
sqlite3 "$work/people.db" <<SQL
CREATE TABLE t(id INTEGER, name TEXT, city TEXT, age INTEGER, amount REAL, born TEXT,
               active INTEGER);
.import --csv $work/people.csv t
CREATE INDEX t_name ON t(name);
ANALYZE;
SQL
rm "$work/people.csv"
# The files just written go to the disk now, not while the clocks run.
sync

echo "side_by_side: $(uptime)"
TABULON_SIDE_FOLDER="$work" "${TABULON_SIDE_PROGRAM:-build/release/bench/bench_side_by_side}" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json "$@"
echo "side_by_side: $(uptime)"
/usr/bin/python3 "$here/ratios.py" "$work/result.json"
echo
/usr/bin/python3 "$here/ratios.py" "$work/result.json" --cpu
