#!/usr/bin/env python3
"""Runs the export benchmark (or reads its JSON output) and prints the times and the ratios
against the stages measured in the same run.

    python3 ratios.py build/<dir>/bench/virklink_export/virklink_export_bench
    python3 ratios.py --json results.json

Goals: an export takes at most 1.25 x its slower stage alone (fetching the display images, or
encoding and writing them), not their sum; GetFrame at a random position costs at most
1.5 x (reading the frame's bytes + the display pipeline).
"""
import argparse
import json
import subprocess
import sys

# (export, its stages, most allowed ratio against the slower stage)
EXPORTS = [
    ("BM_ExportAviMjpeg", ["BM_FetchStage", "BM_AviWriterStage"], 1.25),
    ("BM_ExportTiffSequence", ["BM_FetchStage", "BM_TiffWriterStage"], 1.25),
]
# (operation, the parts whose sum is the reference, most allowed ratio)
SUMS = [
    ("BM_GetFrameRandom", ["BM_ReadFrameBytesRandom", "BM_DisplayPipelineOnly"], 1.5),
]
UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(args):
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            return json.load(f)
    command = [args.benchmark, "--benchmark_format=json"]
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return json.loads(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("benchmark", nargs="?", help="path of virklink_export_bench")
    parser.add_argument("--json", help="read a saved --benchmark_format=json output instead")
    args = parser.parse_args()
    if not args.benchmark and not args.json:
        parser.error("give the benchmark program or --json")
    data = load(args)
    seconds = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        seconds[b["name"].split("/")[0]] = b["real_time"] * UNIT[b.get("time_unit", "ns")]
    for name, value in sorted(seconds.items()):
        print(f"{name:28s} {value * 1000:10.3f} ms")
    failed = False
    for export, stages, goal in EXPORTS:
        slower = max(seconds[s] for s in stages)
        total = sum(seconds[s] for s in stages)
        ratio = seconds[export] / slower
        ok = ratio <= goal
        failed |= not ok
        print(f"{export}: {ratio:.2f} x the slower stage (goal <= {goal}), "
              f"{seconds[export] / total:.2f} x the stages' sum  {'ok' if ok else 'MISSED'}")
    for name, parts, goal in SUMS:
        ratio = seconds[name] / sum(seconds[p] for p in parts)
        ok = ratio <= goal
        failed |= not ok
        print(f"{name}: {ratio:.2f} x ({' + '.join(parts)}) (goal <= {goal})  {'ok' if ok else 'MISSED'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
