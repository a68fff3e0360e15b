#!/usr/bin/env python3
"""Reads Google Benchmark JSON files and prints, for every BM_X with a BM_Baseline_X
from the same run, the ratio of their times (1.0 = as fast as the baseline). A benchmark may have
further baselines, BM_Baseline_X__what, each compared with BM_X too."""
import json
import sys

for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    runs = [b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    times = {b["name"]: b["real_time"] for b in runs}
    units = {b["name"]: b.get("time_unit", "ns") for b in runs}
    rates = {b["name"]: b["bytes_per_second"] for b in runs if "bytes_per_second" in b}
    for name, t in sorted(times.items()):
        if "Baseline_" in name:
            continue
        base = name.replace("BM_", "BM_Baseline_", 1)
        bases = [b for b in sorted(times) if b == base or b.startswith(base + "__")]
        for base_name in bases:
            u, label = units[name], base_name[len(base) + 2:]
            label = f" ({label})" if label else ""
            print(f"{name:45s} {t:12.1f} {u}  baseline{label} {times[base_name]:12.1f} {units[base_name]}  ratio {t / times[base_name]:6.2f}")
            if name in rates and base_name in rates:
                mb, base_mb = rates[name] / 1e6, rates[base_name] / 1e6
                print(f"{'':45s} {mb:9.1f} MB/s  baseline {base_mb:9.1f} MB/s  throughput ratio {mb / base_mb:6.2f}")
        if not bases:
            print(f"{name:45s} {t:12.1f} {units[name]}  (no baseline)")
