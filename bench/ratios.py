#!/usr/bin/env python3
"""Prints the median real times of benchmark pairs from a Google Benchmark
JSON file and their ratio: ratios.py FILE LABEL=BASE,OTHER ...

A run of one repetition has no aggregates: its single figure stands in for
the median. Exits non-zero, naming the cause, when a benchmark reported an
error or a pair lacks a figure, so a benchmark that did not complete never
passes as one that printed nothing; with no pairs, it only checks that
something ran and nothing failed."""
import json
import sys

TO_US = {"ns": 0.001, "us": 1.0, "ms": 1000.0, "s": 1000000.0}


def load(path):
    """(medians in us by run name, errors) of one benchmark output file."""
    medians, singles, errors = {}, {}, []
    for b in json.load(open(path))["benchmarks"]:
        name = b["run_name"].replace("/real_time", "").replace("/manual_time", "")
        if b.get("error_occurred"):
            errors.append(f"{name}: {b.get('error_message', 'error')}")
            continue
        value = b["real_time"] * TO_US.get(b.get("time_unit", "us"), 1.0)
        if b.get("aggregate_name") == "median":
            medians[name] = value
        elif b.get("run_type", "iteration") == "iteration":
            singles.setdefault(name, value)
    for name, value in singles.items():
        medians.setdefault(name, value)
    return medians, errors


def main():
    medians, errors = load(sys.argv[1])
    failed = False
    for error in errors:
        print(f"benchmark failed: {error}", file=sys.stderr)
        failed = True
    if not medians and not errors:
        print(f"{sys.argv[1]}: no benchmark ran", file=sys.stderr)
        failed = True
    print()
    for pair in sys.argv[2:]:
        label, names = pair.split("=", 1)
        base_name, other_name = names.split(",", 1)
        base, other = medians.get(base_name), medians.get(other_name)
        if base is None or other is None or base <= 0:
            missing = ", ".join(n for n, v in ((base_name, base), (other_name, other)) if v is None)
            print(f"{label}: no figure for {missing or base_name}", file=sys.stderr)
            failed = True
            continue
        print(f"{label}: {base_name} {base:10.1f} us   {other_name} {other:10.1f} us   ratio {other / base:5.2f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
