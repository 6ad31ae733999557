#!/usr/bin/env bash
# Builds the camera program and runs one simulated camera until Ctrl-C:
# state in ${XDG_DATA_HOME:-$HOME/.local/share}/kestryl/sim/cam0, socket in the
# simulated-camera folder ($VIRK_SIM_DIR, else $XDG_RUNTIME_DIR/virk-sim, else
# /tmp/virk-sim-<uid>). Shows it answering with simlink-probe.
# Usage: scripts/run.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
state=${XDG_DATA_HOME:-$HOME/.local/share}/kestryl/sim/cam0

"$root/scripts/build.sh" "$build"

brisa=$build/brisa/brisa
probe=$build/common/simlink/simlink-probe
mkdir -p "$state"

camera_pid=
stop_camera() {
  if [ -n "$camera_pid" ] && kill -0 "$camera_pid" 2>/dev/null; then
    kill -TERM "$camera_pid" 2>/dev/null || true
    wait "$camera_pid" 2>/dev/null || true
  fi
  camera_pid=
}
trap stop_camera EXIT
trap 'exit 130' INT TERM

"$brisa" --sim --state "$state" --name cam0 --serial 4B000000 &
camera_pid=$!
echo "run: simulated camera cam0 started (pid $camera_pid, state $state)"

# The camera's socket appears once its start-up sequence is done.
answered=no
for _ in $(seq 1 120); do
  if ! kill -0 "$camera_pid" 2>/dev/null; then
    echo "run: the camera program ended during start-up; see $state/com1.log" >&2
    exit 1
  fi
  if "$probe" cam0 >/dev/null 2>&1; then
    answered=yes
    break
  fi
  sleep 0.5
done
if [ "$answered" != yes ]; then
  echo "run: the camera did not answer within 60 s; see $state/com1.log" >&2
  exit 1
fi
"$probe" cam0
# The same camera as the driver sees it.
"$build/tools/virkctl/virkctl" list || true
echo "run: camera cam0 is serving; press Ctrl-C to stop it"
wait "$camera_pid"
