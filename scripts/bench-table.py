#!/usr/bin/env python3
"""The table of figures against their targets in docs/performance.md.

The benchmark scripts gather their rows in a file of tab-separated lines
(area, what, target, measured, verdict); this prints the table and, with
--write, puts it into the doc between its two marker lines. A row replaces
the row of the same area and what; rows this run did not measure stay as
they were, each with the commit and day it was taken, so that the doc
always shows what the scripts last printed.

  scripts/bench-table.py ROWS DOC --taken "COMMIT DAY" [--write]
"""
import argparse
import sys

BEGIN = "<!-- figures: written by the benchmark scripts (scripts/bench-table.py); do not edit by hand -->"
END = "<!-- end of figures -->"
AREAS = ["per call, through the stand-in", "per call, the module alone", "the shared queue",
         "reading a file", "settling a file", "the trace", "the schedule", "the store", "the report",
         "Windows under Wine"]
HEADER = ["| Area | What | Target | Measured | | Taken |", "|---|---|---|---|---|---|"]


def cells(line):
    parts = [c.strip() for c in line.strip().strip("|").split("|")]
    return parts if len(parts) == 6 else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rows")
    ap.add_argument("doc")
    ap.add_argument("--taken", required=True)
    ap.add_argument("--write", action="store_true")
    args = ap.parse_args()

    with open(args.doc, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit(f"{args.doc}: the marker lines of the table are missing")
    head, rest = text.split(BEGIN, 1)
    block, tail = rest.split(END, 1)

    # The table as it stands: its rows in order, keyed by area and what.
    order, rows = [], {}
    for line in block.splitlines():
        c = cells(line) if line.startswith("| ") and line not in HEADER else None
        if c and c[0] != "Area":
            key = (c[0], c[1])
            if key not in rows:
                order.append(key)
            rows[key] = c

    with open(args.rows, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            area, what, target, measured, verdict = (line.rstrip("\n").split("\t") + [""] * 5)[:5]
            key = (area, what)
            if key not in rows:
                # After the last row of its area, or at the end.
                at = max((i for i, k in enumerate(order) if k[0] == area), default=len(order) - 1)
                order.insert(at + 1, key)
            cell = lambda s: s.replace("|", "/")
            rows[key] = [cell(area), cell(what), cell(target), cell(measured), verdict, args.taken]

    # The areas in the order the doc describes them; rows keep their order within one.
    rank = {a: i for i, a in enumerate(AREAS)}
    order = sorted(order, key=lambda k: rank.get(k[0], len(AREAS)))
    table = "\n".join(HEADER + ["| " + " | ".join(rows[k]) + " |" for k in order])
    print(table)
    if args.write:
        with open(args.doc, "w", encoding="utf-8") as f:
            f.write(head + BEGIN + "\n" + table + "\n" + END + tail)


if __name__ == "__main__":
    main()
