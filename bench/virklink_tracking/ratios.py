#!/usr/bin/env python3
"""Runs the tracking benchmark (or reads its JSON output) and prints the correlation time per
frame against OpenCV's matchTemplate on the same windows, and the frames per second of a whole
tracking run through a KYF recording, with the goals.

    python3 ratios.py build/<dir>/bench/virklink_tracking/virklink_tracking_bench
    python3 ratios.py --json results.json
"""
import argparse
import json
import subprocess

RATIO = ("BM_Correlation12Points", "BM_OpenCvMatchTemplate12Points", 1.5)  # ours / OpenCV, at most
FPS_GOAL = ("BM_AutoTrackKyf1000Frames/iterations:3", 200.0)  # frames per second, at least


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("benchmark", nargs="?", help="path of virklink_tracking_bench")
    parser.add_argument("--json", help="read this JSON output instead of running the benchmark")
    parser.add_argument("--min-time", default="0.5")
    args = parser.parse_args()
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            data = json.load(f)
    else:
        command = [args.benchmark, "--benchmark_format=json", f"--benchmark_min_time={args.min_time}"]
        data = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    runs = {b["name"]: b for b in data["benchmarks"]}
    ok = True
    ours, reference, most = RATIO
    ratio = runs[ours]["cpu_time"] / runs[reference]["cpu_time"]
    print(f"correlation, 12 points: {runs[ours]['sec_per_frame'] * 1e6:.1f} us/frame, OpenCV "
          f"{runs[reference]['sec_per_frame'] * 1e6:.1f} us/frame, ratio {ratio:.2f} (goal <= {most})")
    ok &= ratio <= most
    name, least = FPS_GOAL
    fps = runs[name]["fps"]
    print(f"tracking run, 12 points through a KYF recording: {fps:.0f} frames/s (goal >= {least:.0f})")
    ok &= fps >= least
    return 0 if ok else 1


if __name__ == "__main__":
    raise SystemExit(main())
