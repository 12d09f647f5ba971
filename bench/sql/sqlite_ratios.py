#!/usr/bin/python3
"""Prints the figures of a benchmark run whose benchmarks come in pairs,
BM_Engine_<name> and BM_SQLite_<name> (their JSON output), with the ratio of
ours to SQLite's for each name and whether it meets the goal of 1 (no
slower), then how many meet it and the geometric mean of the ratios.
Medians of repeated runs are used where there are any. A pair whose result
row counts differ is flagged: the two did not do the same work. A benchmark
that stopped with an error is shown with its message.

usage: sqlite_ratios.py RESULT.json [--cpu]

--cpu compares processor times instead of wall-clock times: both sides run
on one thread, and processor time is steadier on a busy machine.
"""
import json
import math
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}


def load(path, cpu):
    with open(path) as f:
        report = json.load(f)
    runs, medians = {}, {}
    for b in report["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            runs.setdefault(name, (None, b.get("error_message", "error")))
            continue
        time = b["cpu_time"] if cpu else b["real_time"]
        entry = (time * UNIT_MS[b.get("time_unit", "ns")], b.get("rows"))
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = entry
        runs.setdefault(name, entry)
    runs.update(medians)
    return runs


def main():
    cpu = "--cpu" in sys.argv[2:]
    figures = load(sys.argv[1], cpu)
    print("%s time, medians" % ("processor" if cpu else "wall-clock"))
    names = sorted({n[len("BM_Engine_"):] for n in figures if n.startswith("BM_Engine_")},
                   key=lambda n: list(figures).index("BM_Engine_" + n))
    print("%-22s %12s %12s %8s  %s" % ("query", "engine ms", "SQLite ms", "ratio", "goal <= 1"))
    ratios = []
    for name in names:
        ours, rows = figures["BM_Engine_" + name]
        peer = figures.get("BM_SQLite_" + name)
        if ours is None or peer is None or peer[0] is None:
            why = rows if ours is None else "SQLite: " + (peer[1] if peer else "missing")
            print("%-22s %12s %12s %8s  failed: %s" % (name, "-", "-", "-", why))
            continue
        ratio = ours / peer[0]
        ratios.append(ratio)
        note = "met" if ratio <= 1 else "NOT met"
        if rows != peer[1]:
            note += "   ROW COUNTS DIFFER: %s / %s" % (rows, peer[1])
        print("%-22s %12.3f %12.3f %8.2f  %s" % (name, ours, peer[0], ratio, note))
    if ratios:
        met = sum(1 for r in ratios if r <= 1)
        mean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print("%d of %d compared queries meet the goal; geometric mean of the ratios %.2f" % (met, len(ratios), mean))


if __name__ == "__main__":
    main()
