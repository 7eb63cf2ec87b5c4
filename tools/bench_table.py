#!/usr/bin/env python3
"""One table of ratios from the benchmarks' JSON output: each figure against its anchor,
both measured in the same process with their repetitions interleaved; every value is the
median of the repetitions, with the lowest and highest beside it.
usage: bench_table.py RESULT.json..."""
import json
import sys

# figure, project benchmark, anchor benchmark, what is compared, goal: ("ratio", bound) for
# project/anchor at most bound, ("ratio>=", bound) for at least bound (rates), ("value",
# bound) on the project's own value (its median), ("every", bound) on its highest repetition.
# Latencies come twice: both ends on one core (/0) and on two (/1).
FIGURES = [
    ("GetData round trip, 100-byte packet, one core", "BM_GetDataRoundTrip/0", "BM_TcpPingPong/0", "time",
     ("ratio", 1.15)),
    ("GetData round trip, 100-byte packet, two cores", "BM_GetDataRoundTrip/1", "BM_TcpPingPong/1", "time",
     ("ratio", 1.15)),
    ("clerk's query via zek-appserver, one core", "BM_AppServerRoundTrip/0", "BM_TcpSqliteRoundTrip/0", "time", None),
    ("clerk's query via zek-appserver, two cores", "BM_AppServerRoundTrip/1", "BM_TcpSqliteRoundTrip/1", "time", None),
    ("16 MiB random bytes vs libdeflate 1", "BM_Transport16MiB/0", "BM_Libdeflate16MiB/0", "time", ("ratio", 1.15)),
    ("16 MiB seat-like bytes vs libdeflate 1", "BM_Transport16MiB/1", "BM_Libdeflate16MiB/1", "time", ("ratio", 1.15)),
    ("16 MiB random bytes vs zlib 1", "BM_Transport16MiB/0", "BM_Zlib16MiB/0", "time", ("ratio", 1.0)),
    ("16 MiB seat-like bytes vs zlib 1", "BM_Transport16MiB/1", "BM_Zlib16MiB/1", "time", ("ratio", 1.0)),
    ("GetData 1 row via zek-appserver", "BM_AppServerGetData/1", "BM_SqliteStepRows/1", "time", None),
    ("GetData 100 rows via zek-appserver", "BM_AppServerGetData/100", "BM_SqliteStepRows/100", "time", None),
    ("GetData 10,000 rows via zek-appserver", "BM_AppServerGetData/10000", "BM_SqliteStepRows/10000", "time", None),
    ("GetData 100,000 rows via zek-appserver", "BM_AppServerGetData/100000", "BM_SqliteStepRows/100000", "time",
     ("ratio", 1.6)),
    ("GetData 1,000,000 rows via zek-appserver", "BM_AppServerGetData/1000000", "BM_SqliteStepRows/1000000", "time",
     None),
    ("GetData us/row: 100,000 vs 10,000 rows", "BM_AppServerGetData/100000", "BM_AppServerGetData/10000",
     "us_per_row", ("ratio", 1.15)),
    ("GetData us/row: 1,000,000 vs 100,000 rows, one connection, in turn", "BM_AppServerGetDataRowScaling", None,
     "ratio", ("every", 1.15)),
    ("GetData us/row: 1,000,000 vs 100,000 rows, a connection each", "BM_AppServerGetData/1000000",
     "BM_AppServerGetData/100000", "us_per_row", None),
    ("GetData peak while loading / data set, 100,000 rows", "BM_AppServerGetDataMemory/100000", None, "peak_ratio",
     ("value", 1.5)),
    ("GetData peak while loading / data set, 1,000,000 rows", "BM_AppServerGetDataMemory/1000000", None,
     "peak_ratio", ("value", 1.5)),
    ("data set bytes a row, 100,000 rows", "BM_DataSetMemory", "BM_SqliteMemory", "bytes_per_row", ("value", 150)),
    ("data set peak while loading / final", "BM_DataSetMemory", None, "peak_ratio", ("value", 2.0)),
    ("seat map, all 20,000 seats drawn", "BM_SeatMapLoadAndDraw/1", "BM_PlainRectangles", "time", None),
    ("seat map, sale filter", "BM_SeatMapLoadAndDraw/0", "BM_PlainRectangles", "time", None),
    ("data set decode+filter+order 100,000 rows", "BM_DataSetDecodeFilterOrder", "BM_SqliteSelectFilterOrder", "time",
     None),
    ("change set of 10,000 seats over loopback", "BM_ChangeSetOverLoopback", "BM_DirectSQLiteUpdates", "time", None),
    ("sale of 10 seats over loopback vs its statements in one transaction", "BM_SaleOfTenSeatsOverLoopback",
     "BM_SaleOfTenSeatsDirect", "time", None),
    ("sale of 10 seats vs its 12 calls over raw TCP, a transaction each, one core", "BM_SaleOfTenSeatsPlaced/0",
     "BM_SaleOfTenSeatsCallFloor/0", "time", ("ratio", 1.3)),
    ("sale of 10 seats vs its 12 calls over raw TCP, a transaction each, two cores", "BM_SaleOfTenSeatsPlaced/1",
     "BM_SaleOfTenSeatsCallFloor/1", "time", None),
    ("8 clerks' orders/s vs serial statements", "BM_ClerksSellingTwoSeatOrders/threads:8", "BM_SerialTwoSeatOrders",
     "items_per_second", ("ratio>=", 0.85)),
    ("8 clerks' orders/s vs one clerk", "BM_ClerksSellingTwoSeatOrders/threads:8",
     "BM_ClerksSellingTwoSeatOrders/threads:1", "items_per_second", ("ratio>=", 1.3)),
    ("8 clerks' orders/s, every commit synced (--sync full) vs normal",
     "BM_ClerksSellingTwoSeatOrdersFullSync/threads:8", "BM_ClerksSellingTwoSeatOrders/threads:8", "items_per_second",
     None),
    ("one clerk's orders/s, every commit synced (--sync full) vs normal",
     "BM_ClerksSellingTwoSeatOrdersFullSync/threads:1", "BM_ClerksSellingTwoSeatOrders/threads:1", "items_per_second",
     None),
    ("daily report of 18,800 tickets among 100,000 vs 10,000 orders", "BM_DailyReportQuery/100000",
     "BM_DailyReportQuery/10000", "time", ("ratio", 1.15)),
    ("demo box office", "BM_DemoBoxOffice", "BM_BareSeatRows", "time", None),
]

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def clean(name):
    """The benchmark's name without the run options Google Benchmark appends."""
    parts = [p for p in name.split("/") if p not in ("real_time", "manual_time") and not p.startswith("iterations:")]
    return "/".join(parts)


def load(paths):
    """Each benchmark's repetitions: median, lowest and highest of every value."""
    runs = {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            print(f"({path}: no results)", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            name = clean(b.get("run_name", b["name"]))
            entry = runs.setdefault(name, {"runs": []})
            if b.get("error_occurred"):
                entry["error"] = b.get("error_message", "error")
                continue
            if b.get("run_type") == "aggregate":
                continue
            values = {k: v for k, v in b.items() if isinstance(v, (int, float))}
            values["time"] = b["real_time"] * UNITS[b.get("time_unit", "ns")]
            entry["runs"].append(values)
    out = {}
    for name, entry in runs.items():
        if not entry["runs"]:
            out[name] = {"error": entry.get("error", "no runs")}
            continue
        keys = set().union(*(r.keys() for r in entry["runs"]))
        stats = {}
        for k in keys:
            vals = sorted(r[k] for r in entry["runs"] if k in r)
            mid = len(vals) // 2
            median = vals[mid] if len(vals) % 2 else (vals[mid - 1] + vals[mid]) / 2
            stats[k] = (median, vals[0], vals[-1])
        out[name] = stats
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


def spread(stats, kind):
    """The median with the lowest and highest repetition, when there were several."""
    median, low, high = stats
    if low == high:
        return show(median, kind)
    return f"{show(median, kind)} [{show(low, kind)}..{show(high, kind)}]"


def main():
    results = load(sys.argv[1:])
    used = set()
    rows = [("figure", "anchor [low..high]", "project [low..high]", "ratio", "goal", "")]
    for title, project, anchor, kind, goal in FIGURES:
        p = results.get(project, {}).get(kind)
        a = results.get(anchor, {}).get(kind) if anchor else None
        if p is None:
            if "error" in results.get(project, {}):
                rows.append((title, "-", results[project]["error"], "-", "-", "FAILED"))
                used.add(project)
            continue
        used.update({project, anchor})
        ratio = p[0] / a[0] if a else None
        goal_text, verdict = "-", ""
        if goal:
            what, bound = goal
            measured = ratio if what.startswith("ratio") else p[2] if what == "every" else p[0]
            goal_text = (f">= {bound:g}x" if what == "ratio>=" else f"<= {bound:g}x" if what == "ratio" else
                         f"<= {bound:g} in each" if what == "every" else f"<= {bound:g}")
            if measured is not None:
                met = measured >= bound if what == "ratio>=" else measured <= bound
                verdict = "met" if met else "NOT MET"
        rows.append((title, spread(a, kind) if a else "-", spread(p, kind), f"{ratio:.2f}x" if ratio else "-",
                     goal_text, verdict))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, r in enumerate(rows):
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    others = [(n, v) for n, v in sorted(results.items()) if n not in used]
    if others:
        print("\nother benchmarks (no anchor of their own):")
        for name, v in others:
            text = v["error"] if "error" in v else spread(v["time"], "time") if "time" in v else "-"
            print(f"  {name}: {text}")


if __name__ == "__main__":
    main()
