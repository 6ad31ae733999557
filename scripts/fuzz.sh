#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a bounded time. A target fails when
# it crashes, leaks, or reports undefined behaviour (the build stops at the first such report;
# a report in the log counts even if a differently built target went on).
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build/fuzz
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTRYL_FUZZ=ON -DKESTRYL_WERROR=OFF -DKESTRYL_BENCH=OFF -DKESTRYL_GUI=OFF
cmake --build "$build" --target all_fuzzers
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
fuzzers=$(find "$build" -maxdepth 4 -type f -executable -name 'fuzz_*' | sort)
if [ -z "$fuzzers" ]; then
  echo "fuzz: no fuzz targets were built"; exit 1
fi
status=0
for fuzzer in $fuzzers; do
  name=$(basename "$fuzzer")
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  seeds=$root/fuzz/seeds/$name
  echo "fuzz: $name for ${seconds}s"
  extra=()
  [ -d "$seeds" ] && extra+=("$seeds")
  log=$build/$name.log
  failed=0
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$name-" "$corpus" "${extra[@]}" >"$log" 2>&1 || failed=1
  if grep -q 'runtime error:' "$log"; then
    failed=1
  fi
  if [ "$failed" -ne 0 ]; then
    echo "fuzz: $name FAILED (log $log)"; tail -n 40 "$log"; status=1
  else
    grep -E 'stat::number_of_executed_units' "$log" || true
  fi
done
exit $status
