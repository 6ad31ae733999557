#!/usr/bin/env bash
# Records the seed corpus of every fuzzer (fuzz/seeds/<fuzzer>/) from a real session: virkctl
# drives a simulated camera (a real brisa process) through the driver while a relay between
# them records the link traffic, and the driver's own KYF downloads become the file seeds.
#   fuzz_simlink_frames    the byte streams of each connection, both directions
#   fuzz_brisa_dispatcher  the command packets the driver sent, at most 64 per seed
#   fuzz_kyf_reader        KYF files written by the driver's save job
# Usage: scripts/make-fuzz-seeds.sh [BUILD_DIR]   (a release build with virkctl and brisa)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
virkctl=$build/tools/virkctl/virkctl
brisa=$build/brisa/brisa
for program in "$virkctl" "$brisa"; do
  [ -x "$program" ] || { echo "make-fuzz-seeds: $program is not built (scripts/build.sh)"; exit 1; }
done

work=$(mktemp -d)
relay_pid=
cleanup() {
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
  VIRK_SIM_DIR=$work/camera-sockets "$virkctl" sim stop --dir "$work/state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/camera-sockets" "$work/relay-sockets" "$work/records" "$work/kyf"

# The camera: one 512 x 512 brisa process whose socket only the relay sees.
VIRK_SIM_DIR=$work/camera-sockets "$virkctl" sim start --count 1 --model 512 --dir "$work/state" \
  --brisa "$brisa" >/dev/null
camera_socket=$(ls "$work"/camera-sockets/*.sock)
python3 "$root/scripts/fuzz_seeds.py" relay "$work/relay-sockets/$(basename "$camera_socket")" \
  "$camera_socket" "$work/records" &
relay_pid=$!
for _ in $(seq 100); do ls "$work"/relay-sockets/*.sock >/dev/null 2>&1 && break; sleep 0.1; done

# Runs one virkctl command through the relay and names the connections it made.
session() {
  local label=$1; shift
  VIRK_SIM_DIR=$work/relay-sockets VIRK_TRANSPORT=sim "$virkctl" "$@" >"$work/last-output"
  sleep 0.5 # the relay writes a connection's record when it closes
  local n=0 name
  for host in "$work"/records/*.host; do
    [ -e "${host%.host}.label" ] && continue
    [ -s "$host" ] || { echo probe >"${host%.host}.label"; continue; } # a look whether the camera is there
    n=$((n + 1))
    name=$label
    [ "$n" -gt 1 ] && name=$label-$n
    echo "$name" >"${host%.host}.label"
  done
}

session info info 0
session set set 0 --aoi 0,0,31,63 --fps 2000 --shutter 200 --gain 2 --trigger-percent 50
session get get 0
session record record 0 --frames 8 --soft-trigger --download "$work/kyf/record-8-frames.kyf" --json
segment=$(python3 -c 'import json, sys; print(json.load(sys.stdin)["segment"])' <"$work/last-output")
session download download 0 --segment "$segment" --range -1:1 --out "$work/kyf/download-3-frames.kyf"
session call-user-data call GetUserData 0 0 128
session call-segment-record call GetSegmentControlRecord 0 "$segment" 136
session call-settings call GetCurrentSettings 0 216
session call-header call GetHeader 0 "$segment" 0 512

python3 "$root/scripts/fuzz_seeds.py" split "$work/records" "$work/seeds"
mkdir -p "$work/seeds/fuzz_kyf_reader"
cp "$work"/kyf/*.kyf "$work/seeds/fuzz_kyf_reader/"

rm -rf "$root/fuzz/seeds"
mkdir -p "$root/fuzz/seeds"
cp -r "$work/seeds/." "$root/fuzz/seeds/"
for dir in "$root"/fuzz/seeds/*/; do
  echo "make-fuzz-seeds: $(basename "$dir"): $(ls "$dir" | wc -l) seeds, $(du -sk "$dir" | cut -f1) KiB"
done
