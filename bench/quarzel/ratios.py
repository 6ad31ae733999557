#!/usr/bin/env python3
"""Runs the quarzel benchmark once and prints, for every case, each of our operations
against OpenCV's reference measured in the same run (goal: at most 3 x OpenCV). Each
time is the fastest of five repetitions (CPU time).

Benchmarks are named "<case>/<implementation>"; the implementation "opencv" is the
reference of its case.

Usage: bench/quarzel/ratios.py [path/to/quarzel_bench] [extra benchmark arguments]
"""
import json
import subprocess
import sys

BENCH_DEFAULT = "build/bench/quarzel/quarzel_bench"
GOAL = 3.0


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else BENCH_DEFAULT
    extra = sys.argv[2:]
    output = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                             "--benchmark_report_aggregates_only=true"] + extra,
                            check=True, capture_output=True, text=True).stdout
    cases = {}
    for entry in json.loads(output)["benchmarks"]:
        # The fastest of the repetitions: the least disturbed on a shared machine.
        if entry.get("aggregate_name") != "min":
            continue
        # Run names carry settings after the implementation ("/min_time:0.300").
        case, implementation = entry["run_name"].split("/")[:2]
        cases.setdefault(case, {})[implementation] = entry["cpu_time"]  # milliseconds

    failures = 0
    for case in sorted(cases):
        timings = cases[case]
        reference = timings.get("opencv")
        if reference is None:
            print(f"{case}: no OpenCV reference measured")
            failures += 1
            continue
        for implementation, time in sorted(timings.items()):
            if implementation == "opencv":
                continue
            ratio = time / reference
            verdict = "ok" if ratio <= GOAL else "SLOWER THAN GOAL"
            print(f"{case:12s} {implementation:26s} {time:8.2f} ms  opencv {reference:7.2f} ms  "
                  f"ratio {ratio:5.2f}  (goal <= {GOAL:g}) {verdict}")
            if ratio > GOAL:
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
