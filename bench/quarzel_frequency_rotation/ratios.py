#!/usr/bin/env python3
"""Runs the image library's FFT, frequency-filter and rotation benchmark once and
prints each measurement against its reference from the same run.

Usage: bench/quarzel_frequency_rotation/ratios.py [path/to/quarzel_frequency_rotation_bench]
       [extra benchmark arguments]
"""
import json
import subprocess
import sys

BENCH_DEFAULT = "build/bench/quarzel_frequency_rotation/quarzel_frequency_rotation_bench"


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else BENCH_DEFAULT
    extra = sys.argv[2:]
    output = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=3",
                             "--benchmark_report_aggregates_only=true"] + extra,
                            check=True, capture_output=True, text=True).stdout
    results = {}
    for entry in json.loads(output)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            results[entry["run_name"]] = entry["cpu_time"]  # milliseconds

    def show(name):
        print(f"{name:34s} {results[name]:9.2f} ms")

    for name in sorted(results):
        show(name)
    print()
    fft = results["BM_QuarzelFft2DForward"]
    fftw = results["BM_FftwForward"]
    opencv = results["BM_OpenCvDftForward"]
    fastest = min(fftw, opencv)
    print(f"QRZL_FFT2D / faster of FFTW and OpenCV dft : {fft / fastest:5.2f}  (goal <= 1.5)")
    print(f"QRZL_FFT2D / FFTW                          : {fft / fftw:5.2f}")
    print(f"QRZL_FFT2D / OpenCV dft                    : {fft / opencv:5.2f}")
    rotate = results["BM_QuarzelRotateAngle"]
    warp = results["BM_OpenCvWarpAffineNearest"]
    print(f"QRZL_RotateAngle / warpAffine nearest      : {rotate / warp:5.2f}  (goal <= 2)")
    print(f"QRZL_Butterworth 1280 x 1024 end to end    : {results['BM_QuarzelButterworth1280x1024']:7.1f} ms")


if __name__ == "__main__":
    main()
