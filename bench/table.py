#!/usr/bin/env python3
"""Turns the JSON output of a benchmark program (--benchmark_format=json)
into the markdown table bench/README.md shows, headed by the machine line.

    build/bench/bench_expval --benchmark_format=json > expval.json
    python3 bench/table.py expval.json --columns 0 --value per_term:s

--value names what a cell holds: real_time or cpu_time (in the benchmark's
unit), bytes_per_second (shown in GiB/s), or a counter; a counter followed
by :s or :ns is a duration in seconds or nanoseconds. Several --value are
joined by " / ". --columns K spreads the K-th "/"-separated part of the
names over the columns (e.g. 2 for bench_kernels' positions), the rest of
the name naming the row. With repetitions the medians are shown.
"""
import argparse
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from machine import machine_line  # noqa: E402

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def duration(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if abs(seconds) >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def cell(bench, column):
    name, _, unit = column.partition(":")
    value = bench.get(name)
    if value is None:
        return ""
    if name in ("real_time", "cpu_time"):
        return duration(value * SECONDS[bench["time_unit"]])
    if name == "bytes_per_second":
        return f"{value / 2 ** 30:.3g} GiB/s"
    if unit in SECONDS:
        return duration(value * SECONDS[unit])
    return f"{value:,.0f}" if abs(value) >= 1e4 else f"{value:.4g}"


def medians(benchmarks):
    """One entry per benchmark: the median aggregate where repetitions ran,
    else the median of the iterations' values."""
    aggregated = [b for b in benchmarks if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"]
    if aggregated:
        return [dict(b, name=b["run_name"]) for b in aggregated]
    runs = {}
    for b in benchmarks:
        if b.get("run_type", "iteration") == "iteration":
            runs.setdefault(b.get("run_name", b["name"]), []).append(b)
    out = []
    for name, group in runs.items():
        merged = dict(group[0], name=name)
        for key, value in group[0].items():
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                merged[key] = statistics.median(g[key] for g in group)
        out.append(merged)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("json", help="the program's JSON output, or - for standard input")
    parser.add_argument("--value", action="append", default=[], help="real_time, cpu_time, a counter[:s|:ns]")
    parser.add_argument("--columns", type=int, default=None, help="part of the name spread over the columns")
    parser.add_argument("--build", default=None, help="build tree, to name the compiler")
    parser.add_argument("--note", default="", help="appended to the heading, e.g. the thread count")
    args = parser.parse_args()
    values = args.value or ["real_time"]
    with (sys.stdin if args.json == "-" else open(args.json)) as f:
        data = json.load(f)
    benchmarks = medians(data["benchmarks"])

    rows, columns, cells = [], [], {}
    parts_count = statistics.mode(len(b["name"].split("/")) for b in benchmarks) if benchmarks else 0
    for b in benchmarks:
        parts = b["name"].split("/")
        if args.columns is not None and len(parts) == parts_count and args.columns < len(parts):
            column = parts.pop(args.columns)
        else:
            column = ""
        row = "/".join(parts)
        if row not in rows:
            rows.append(row)
        if column not in columns:
            columns.append(column)
        cells[(row, column)] = " / ".join(cell(b, v) for v in values)

    context = data.get("context", {})
    print(machine_line(args.build) + (f" · {context['executable']}" if "executable" in context else "")
          + (f" · {args.note}" if args.note else ""))
    print(f"\nCells: {' / '.join(values)}\n")
    heads = [c or "value" for c in columns]
    print("| benchmark | " + " | ".join(heads) + " |")
    print("|---|" + "---:|" * len(columns))
    for row in rows:
        print(f"| `{row}` | " + " | ".join(cells.get((row, c), "") for c in columns) + " |")


if __name__ == "__main__":
    main()
