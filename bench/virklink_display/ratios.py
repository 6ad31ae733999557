#!/usr/bin/env python3
"""Runs the display pipeline benchmark (or reads its JSON output) and prints frames per second
and the ratios against the OpenCV references measured in the same run.

    python3 ratios.py build/<dir>/bench/virklink_display/virklink_display_bench
    python3 ratios.py --json results.json
"""
import argparse
import json
import subprocess
import sys

GOALS_FPS = {
    "BM_MonoGammaEnhance": 250.0,
    "BM_ColourFull": 100.0,
}

# (ours, reference, most allowed ratio of CPU times or None)
RATIOS = [
    ("BM_ColourFull", "BM_OpenCvDemosaicLut", 2.0),
    ("BM_ColourFullLanczosX2", "BM_OpenCvChain", 2.0),
    ("BM_LanczosX2", "BM_OpenCvResizeLanczos4", None),
    ("BM_ColourSpeedBoost", "BM_OpenCvDemosaicLut", None),
    ("BM_ColourFullEnhance", "BM_OpenCvDemosaicLut", None),
    ("BM_MonoGammaEnhance", "BM_OpenCvDemosaicLut", None),
]


def load(args):
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            return json.load(f)
    command = [args.benchmark, "--benchmark_format=json", f"--benchmark_min_time={args.min_time}"]
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return json.loads(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("benchmark", nargs="?", help="path of virklink_display_bench")
    parser.add_argument("--json", help="read this benchmark JSON output instead of running")
    parser.add_argument("--min-time", default="1.0", help="seconds per benchmark (default 1.0)")
    args = parser.parse_args()
    if not args.benchmark and not args.json:
        parser.error("give the benchmark program or --json")

    data = load(args)
    # CPU time per frame in milliseconds: one core, whatever else the machine runs.
    times = {}
    for entry in data["benchmarks"]:
        if entry.get("run_type", "iteration") != "iteration":
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
        times[entry["name"]] = entry["cpu_time"] * scale

    print(f"{'benchmark':<28}{'ms/frame':>10}{'frames/s':>10}  goal")
    for name, ms in times.items():
        fps = 1000.0 / ms if ms > 0 else float("inf")
        goal = GOALS_FPS.get(name)
        verdict = "" if goal is None else f">= {goal:.0f} fps: {'met' if fps >= goal else 'NOT met'}"
        print(f"{name:<28}{ms:>10.2f}{fps:>10.1f}  {verdict}")
    print()
    print(f"{'ours / reference':<56}{'ratio':>8}  goal")
    for ours, reference, limit in RATIOS:
        if ours not in times or reference not in times:
            continue
        ratio = times[ours] / times[reference]
        verdict = "" if limit is None else f"<= {limit:.1f}: {'met' if ratio <= limit else 'NOT met'}"
        print(f"{ours + ' / ' + reference:<56}{ratio:>8.2f}  {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
