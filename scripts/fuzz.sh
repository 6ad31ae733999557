#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build/fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTRYL_FUZZ=ON -DKESTRYL_WERROR=OFF -DKESTRYL_BENCH=OFF -DKESTRYL_GUI=OFF
cmake --build "$build" --target all_fuzzers
status=0
for fuzzer in $(find "$build" -maxdepth 4 -type f -executable -name 'fuzz_*' | sort); do
  name=$(basename "$fuzzer")
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  seeds=$root/fuzz/seeds/$name
  echo "fuzz: $name for ${seconds}s"
  extra=()
  [ -d "$seeds" ] && extra+=("$seeds")
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 "$corpus" "${extra[@]}" \
       >"$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 40 "$build/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units' "$build/$name.log" || true
  fi
done
exit $status
