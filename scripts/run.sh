#!/usr/bin/env bash
# Builds the suite and runs the main job: a simulated camera answering on its link.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
"$root/scripts/build.sh" "$build"
echo "run: nothing to run yet"
