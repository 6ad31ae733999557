#!/usr/bin/env bash
# Configures and builds the suite. Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# Optimised without debug information by default, which keeps a cold build on two cores short;
# pass -DCMAKE_BUILD_TYPE=RelWithDebInfo for a debuggable build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
shift || true
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 "$@"
cmake --build "$build"
