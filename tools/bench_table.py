#!/usr/bin/env python3
"""One table of ratios from the benchmarks' JSON output: each figure against its anchor,
both measured in the same process with their repetitions interleaved.
usage: bench_table.py RESULT.json..."""
import json
import sys

# figure, project benchmark, anchor benchmark, what is compared, goal (ratio, or a bound
# on the project's own value), how the goal reads.
FIGURES = [
    ("GetData round trip, 100-byte packet", "BM_GetDataRoundTrip", "BM_TcpPingPong", "time", ("ratio", 1.15)),
    ("16 MiB byte array, random bytes", "BM_Transport16MiB/0", "BM_Zlib16MiB/0", "time", ("ratio", 1.0)),
    ("16 MiB byte array, seat-like bytes", "BM_Transport16MiB/1", "BM_Zlib16MiB/1", "time", ("ratio", 1.0)),
    ("GetData 1 row via zek-appserver", "BM_AppServerGetData/1", "BM_SqliteStepRows/1", "time", None),
    ("GetData 100 rows via zek-appserver", "BM_AppServerGetData/100", "BM_SqliteStepRows/100", "time", None),
    ("GetData 10,000 rows via zek-appserver", "BM_AppServerGetData/10000", "BM_SqliteStepRows/10000", "time", None),
    ("GetData 100,000 rows via zek-appserver", "BM_AppServerGetData/100000", "BM_SqliteStepRows/100000", "time",
     ("ratio", 1.6)),
    ("GetData us/row: 100,000 vs 10,000 rows", "BM_AppServerGetData/100000", "BM_AppServerGetData/10000",
     "us_per_row", ("ratio", 1.15)),
    ("data set bytes a row, 100,000 rows", "BM_DataSetMemory", "BM_SqliteMemory", "bytes_per_row", ("value", 150)),
    ("data set peak while loading / final", "BM_DataSetMemory", None, "peak_ratio", ("value", 2.0)),
    ("seat map, all 20,000 seats drawn", "BM_SeatMapLoadAndDraw/1", "BM_PlainRectangles", "time", None),
    ("seat map, sale filter", "BM_SeatMapLoadAndDraw/0", "BM_PlainRectangles", "time", None),
    ("data set decode+filter+order 100,000 rows", "BM_DataSetDecodeFilterOrder", "BM_SqliteSelectFilterOrder", "time",
     None),
    ("change set of 10,000 seats over loopback", "BM_ChangeSetOverLoopback", "BM_DirectSQLiteUpdates", "time", None),
    ("sale of 10 seats over loopback", "BM_SaleOfTenSeatsOverLoopback", "BM_SaleOfTenSeatsDirect", "time", None),
    ("demo box office", "BM_DemoBoxOffice", "BM_BareSeatRows", "time", None),
]

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def clean(name):
    """The benchmark's name without the run options Google Benchmark appends."""
    parts = [p for p in name.split("/") if p not in ("real_time", "manual_time") and not p.startswith("iterations:")]
    return "/".join(parts)


def load(paths):
    """Median of each benchmark's repetitions (or its only run)."""
    runs = {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            print(f"({path}: no results)", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                runs.setdefault(clean(b.get("run_name", b["name"])), {})["error"] = b.get("error_message", "error")
                continue
            name = clean(b.get("run_name", b["name"]))
            aggregate = b.get("aggregate_name")
            entry = runs.setdefault(name, {})
            if aggregate == "median" or (aggregate is None and "median" not in entry):
                values = {k: v for k, v in b.items() if isinstance(v, (int, float))}
                values["time"] = b["real_time"] * UNITS[b.get("time_unit", "ns")]
                entry["median" if aggregate == "median" else "single"] = values
    out = {}
    for name, entry in runs.items():
        out[name] = entry.get("median") or entry.get("single") or {"error": entry.get("error")}
    return out


def show(value, kind):
    if value is None:
        return "-"
    if kind == "time":
        for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
            if value >= scale:
                return f"{value / scale:.3g} {unit}"
        return f"{value / 1e-9:.3g} ns"
    return f"{value:.3g}"


def main():
    results = load(sys.argv[1:])
    used = set()
    rows = [("figure", "anchor", "project", "ratio", "goal", "")]
    for title, project, anchor, kind, goal in FIGURES:
        p = results.get(project, {}).get(kind)
        a = results.get(anchor, {}).get(kind) if anchor else None
        if p is None:
            continue
        used.update({project, anchor})
        ratio = p / a if a else None
        goal_text, verdict = "-", ""
        if goal:
            what, bound = goal
            measured = ratio if what == "ratio" else p
            goal_text = f"<= {bound:g}x" if what == "ratio" else f"<= {bound:g}"
            if measured is not None:
                verdict = "met" if measured <= bound else "NOT MET"
        rows.append((title, show(a, kind), show(p, kind), f"{ratio:.2f}x" if ratio else "-", goal_text, verdict))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, r in enumerate(rows):
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    others = [(n, v) for n, v in sorted(results.items()) if n not in used]
    if others:
        print("\nother benchmarks (no anchor of their own):")
        for name, v in others:
            print(f"  {name}: {v.get('error') or show(v.get('time'), 'time')}")


if __name__ == "__main__":
    main()
