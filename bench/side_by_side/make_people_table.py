#!/usr/bin/python3
"""Writes the side-by-side benchmark's table: FOLDER/people.dbf (dBASE III,
no memo) and the same rows as FOLDER/people.csv for SQLite's import.

Fields: ID N 9, NAME C 20, CITY C 12, AGE N 3, AMOUNT N 12 2, BORN D,
ACTIVE L (66 bytes a record). IDs run 1..N in record order; names are
unique and stored out of order; cities are C0000..C0999 at random, so the
filter AGE > 50 .AND. CITY = "C0042" keeps about one record in two
thousand. The rows are the same on every run (fixed seed).

Written without any DBF library, so that no reader under test is also the
writer.

usage: make_people_table.py FOLDER [RECORDS]
"""
import datetime
import os
import random
import struct
import sys

FIELDS = [("ID", "N", 9, 0), ("NAME", "C", 20, 0), ("CITY", "C", 12, 0), ("AGE", "N", 3, 0),
          ("AMOUNT", "N", 12, 2), ("BORN", "D", 8, 0), ("ACTIVE", "L", 1, 0)]
RECORD_LENGTH = 1 + sum(f[2] for f in FIELDS)


def header(records):
    today = datetime.date.today()
    location = 32 + 32 * len(FIELDS) + 1
    out = struct.pack("<BBBBIHH20x", 0x03, today.year % 100, today.month, today.day, records,
                      location, RECORD_LENGTH)
    for name, kind, length, decimals in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals)
    return out + b"\r"


def main():
    folder = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    rng = random.Random(21)
    # A multiplier coprime to every count used here keeps the names unique.
    step = 7919 if records % 7919 else 7907
    first_day = datetime.date(1940, 1, 1).toordinal()
    with open(os.path.join(folder, "people.dbf"), "wb") as dbf, \
            open(os.path.join(folder, "people.csv"), "w") as csv:
        dbf.write(header(records))
        rows, lines = [], []
        for i in range(1, records + 1):
            name = "CUSTOMER %08d" % ((i * step) % records)
            city = "C%04d" % rng.randrange(1000)
            age = rng.randrange(100)
            cents = rng.randrange(-1000000, 100000000)
            amount = "%d.%02d" % (cents // 100, cents % 100) if cents >= 0 else \
                "-%d.%02d" % (-cents // 100, -cents % 100)
            born = datetime.date.fromordinal(first_day + rng.randrange(24000)).strftime("%Y%m%d")
            active = "T" if rng.randrange(2) else "F"
            rows.append(" %9d%-20s%-12s%3d%12s%s%s" % (i, name, city, age, amount, born, active))
            lines.append("%d,%s,%s,%d,%s,%s,%d\n" % (i, name, city, age, amount, born,
                                                      active == "T"))
            if len(rows) == 65536:
                dbf.write("".join(rows).encode("ascii"))
                csv.write("".join(lines))
                rows, lines = [], []
        dbf.write("".join(rows).encode("ascii"))
        csv.write("".join(lines))
        dbf.write(b"\x1a")


if __name__ == "__main__":
    main()
