#!/usr/bin/env python3
"""Prints the median real times of benchmark pairs from a Google Benchmark
JSON file and their ratio: ratios.py FILE LABEL=BASE,OTHER ..."""
import json
import sys

TO_US = {"ns": 0.001, "us": 1.0, "ms": 1000.0, "s": 1000000.0}

medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"].replace("/real_time", "")] = b["real_time"] * TO_US.get(b.get("time_unit", "us"), 1.0)
print()
for pair in sys.argv[2:]:
    label, names = pair.split("=", 1)
    base_name, other_name = names.split(",", 1)
    base, other = medians.get(base_name), medians.get(other_name)
    if base is None or other is None:
        continue
    print(f"{label}: {base_name} {base:10.1f} us   {other_name} {other:10.1f} us   ratio {other / base:5.2f}")
