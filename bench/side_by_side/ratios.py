#!/usr/bin/python3
"""Prints the figures of one bench_side_by_side run (its JSON output) with
each ratio of ours to the peer doing the same work, and the goal it is held
to. A ratio below 1 means ours is faster.

usage: ratios.py RESULT.json [--cpu]

--cpu compares processor times (a peer's own, as its child process used
them) instead of wall-clock times: steadier on a busy machine.
"""
import json
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}


def load(path, cpu):
    """name -> (milliseconds, counters): the median of repeated runs, else the
    run; wall-clock time, or with cpu the processor time (a peer's own)."""
    with open(path) as f:
        report = json.load(f)
    runs, medians = {}, {}
    for b in report["benchmarks"]:
        name = b.get("run_name", b["name"])
        for suffix in ("/real_time", "/iterations:1", "/iterations:3"):
            name = name.replace(suffix, "")
        unit = UNIT_MS[b.get("time_unit", "ns")]
        ms = b["real_time"] * unit
        if cpu:
            ms = b["child_cpu_ms"] if "child_cpu_ms" in b else b["cpu_time"] * unit
        entry = (ms, b)
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = entry
        elif "error_occurred" not in b:
            runs.setdefault(name, entry)
    runs.update(medians)
    return runs


def main():
    cpu = "--cpu" in sys.argv[2:]
    figures = load(sys.argv[1], cpu)
    rows = []
    print("figures and ratios of %s time" % ("processor" if cpu else "wall-clock"))

    def show(label, name, peer=None, goal=None, note=""):
        if name not in figures:
            rows.append((label, "missing", "", ""))
            return
        ms = figures[name][0]
        ratio = ""
        if peer is not None and peer in figures:
            r = ms / figures[peer][0]
            ratio = "%.2f" % r
            if goal is not None:
                ratio += "  (goal <= %.2f: %s)" % (goal, "met" if r <= goal else "NOT met")
        rows.append((label, "%10.1f ms" % ms, ratio, note))

    def section(title):
        rows.append((title, None, None, None))

    section("scans (every record)")
    show("one read() of the file", "BM_ReadFileOnce")
    show("handler skip loop, exclusive / read()", "BM_HandlerSkipLoop/exclusive:1",
         "BM_ReadFileOnce", 3)
    show("handler skip loop, shared / read()", "BM_HandlerSkipLoop/exclusive:0", "BM_ReadFileOnce")
    show("handler, every field, exclusive / read()", "BM_HandlerEveryField/exclusive:1",
         "BM_ReadFileOnce")
    rise = figures.get("BM_DatasetEveryField/exclusive:1", (0, {}))[1].get("peak_rise_MB")
    show("dataset, every field, exclusive / pgdbf", "BM_DatasetEveryField/exclusive:1", "BM_Pgdbf",
         1 / 3, "" if rise is None else "peak memory rise %.1f MB" % rise)
    show("dataset, every field, shared / pgdbf", "BM_DatasetEveryField/exclusive:0", "BM_Pgdbf")
    show("dataset, every field, exclusive / dbfread", "BM_DatasetEveryField/exclusive:1",
         "BM_Dbfread")
    show("pgdbf (prints every value)", "BM_Pgdbf")
    show("python3-dbfread (builds every record)", "BM_Dbfread")

    section('filter AGE > 50 .AND. CITY = "C0042"')
    show("handler filter set and walk / SQLite", "BM_HandlerFilter", "BM_SqliteFilterCount", 1)
    show("dataset opened and filtered / SQLite", "BM_DatasetFilter", "BM_SqliteFilterCount")
    show("SQLite count(*), from C", "BM_SqliteFilterCount")
    counts = {n: figures[n][1].get("matches") for n in
              ("BM_HandlerFilter", "BM_DatasetFilter", "BM_SqliteFilterCount") if n in figures}
    if len(set(counts.values())) > 1:
        rows.append(("  MISMATCH of filter counts: %s" % counts, "", "", ""))

    section("100,000 finds of random names")
    show("handler gsFind, exclusive / SQLite", "BM_HandlerFind/exclusive:1", "BM_SqlitePointLookups")
    show("handler gsFind, shared / SQLite", "BM_HandlerFind/exclusive:0", "BM_SqlitePointLookups", 1)
    show("dataset FindKey, exclusive / handler", "BM_DatasetFindKey/exclusive:1",
         "BM_HandlerFind/exclusive:1", 1.5)
    show("dataset FindKey, shared / SQLite", "BM_DatasetFindKey/exclusive:0",
         "BM_SqlitePointLookups")
    show("SQLite lookups by index, from C", "BM_SqlitePointLookups")
    show("handler gsFind, exclusive, settled / SQLite", "BM_HandlerFindSettled/exclusive:1",
         "BM_SqlitePointLookups")
    show("dataset FindKey, exclusive, settled / handler", "BM_DatasetFindKeySettled/exclusive:1",
         "BM_HandlerFindSettled/exclusive:1", 1.5)
    for label, name in (("handler, exclusive: finds a second", "BM_HandlerFind/exclusive:1"),
                        ("the same, settled: finds a second", "BM_HandlerFindSettled/exclusive:1")):
        if name in figures:
            per_second = 100000 / (figures[name][0] / 1000)
            rows.append(("  " + label, "%10.0f" % per_second,
                         "(goal >= 1000000: %s)" % ("met" if per_second >= 1e6 else "NOT met"), ""))

    section("index builds")
    show("CDX tag on NAME / SQLite CREATE INDEX", "BM_CdxBuild/0", "BM_SqliteCreateIndex/0", 1)
    show("CDX tag on ID / SQLite CREATE INDEX", "BM_CdxBuild/1", "BM_SqliteCreateIndex/1", 1)

    for label, figure, ratio, note in rows:
        if figure is None:
            print("\n" + label)
        else:
            print("  %-44s %13s  %s%s" % (label, figure, ratio, ("   " + note) if note else ""))


if __name__ == "__main__":
    main()
