#!/usr/bin/env bash
# Runs every benchmark of the suite and prints its figures and same-run ratios.
# A folder with a ratios.py gets its ratios printed by it; the others run as plain
# Google Benchmark programs. Usage: bench/run.sh [BUILD_DIR] [FOLDER...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
shift || true
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  for d in "$root"/bench/*/; do folders+=("$(basename "$d")"); done
fi
for name in "${folders[@]}"; do
  src=$root/bench/$name
  [ -f "$src/CMakeLists.txt" ] || continue
  binary=$(find "$build/bench/$name" -maxdepth 1 -type f -executable 2>/dev/null | head -n 1)
  if [ -z "$binary" ]; then
    echo "== $name: not built (cmake --build $build)"; continue
  fi
  echo "== $name ($binary)"
  if [ -f "$src/ratios.py" ]; then
    python3 "$src/ratios.py" "$binary"
  else
    "$binary" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
  fi
done
