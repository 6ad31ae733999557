#!/usr/bin/env bash
# Builds the suite and starts Kestryl Link. When no real camera is plugged in (no USB device
# 0558:1015), a simulated camera is started first and Kestryl Link connects to it on its own, so
# live video shows within seconds:
#   camera state in ${XDG_DATA_HOME:-$HOME/.local/share}/kestryl/sim/cam0, socket in the
#   simulated-camera folder ($VIRK_SIM_DIR, else $XDG_RUNTIME_DIR/virk-sim, else
#   /tmp/virk-sim-<uid>). A simulated camera that already serves as cam0 is used as it is.
# Without a display (DISPLAY and WAYLAND_DISPLAY unset) the window runs off-screen.
# Closing the window, Ctrl-C or SIGTERM ends Kestryl Link and stops the camera this script started.
# Usage: scripts/run.sh [--sim] [BUILD_DIR]     --sim: use a simulated camera even when a real
#                                                one is plugged in
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
force_sim=no
if [ "${1:-}" = --sim ]; then
  force_sim=yes
  shift
fi
build=${1:-$root/build/release}
state=${XDG_DATA_HOME:-$HOME/.local/share}/kestryl/sim/cam0

# The first time the whole suite is configured and built; afterwards only what a run needs.
if [ -f "$build/build.ninja" ]; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  cmake --build "$build" --target brisa simlink-probe virklink
else
  "$root/scripts/build.sh" "$build"
fi

brisa=$build/brisa/brisa
probe=$build/common/simlink/simlink-probe
virklink=$build/virklink/app/virklink

real_camera_present() {
  local device
  for device in /sys/bus/usb/devices/*; do
    [ -r "$device/idVendor" ] && [ -r "$device/idProduct" ] || continue
    if [ "$(cat "$device/idVendor")" = 0558 ] && [ "$(cat "$device/idProduct")" = 1015 ]; then
      return 0
    fi
  done
  return 1
}

camera_pid=
app_pid=
stop_camera() {
  if [ -n "$camera_pid" ]; then
    kill -TERM "$camera_pid" 2>/dev/null || true
    wait "$camera_pid" 2>/dev/null || true
    echo "run: simulated camera cam0 stopped"
  fi
  camera_pid=
}
# Ctrl-C, SIGTERM or a closed terminal: Kestryl Link (in a session of its own, so the signal
# reaches it once, from here) is asked to close its window the orderly way, then the camera
# stops.
stop_all() {
  if [ -n "$app_pid" ]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
  fi
  exit 130
}
trap stop_camera EXIT
trap stop_all INT TERM HUP

start_simulated_camera() {
  if "$probe" cam0 >/dev/null 2>&1; then
    echo "run: using the simulated camera cam0 that is already serving"
    return
  fi
  mkdir -p "$state"
  # A session of its own: a Ctrl-C reaches it only through this script, after Kestryl Link has
  # let go of it.
  setsid "$brisa" --sim --state "$state" --name cam0 --serial 4B000000 &
  camera_pid=$!
  echo "run: simulated camera cam0 started (pid $camera_pid, state $state)"
  # The camera's socket appears once its start-up sequence is done.
  local _
  for _ in $(seq 1 120); do
    if ! kill -0 "$camera_pid" 2>/dev/null; then
      echo "run: the camera program ended during start-up; see $state/com1.log" >&2
      exit 1
    fi
    if "$probe" cam0 >/dev/null 2>&1; then
      return
    fi
    sleep 0.5
  done
  echo "run: the camera did not answer within 60 s; see $state/com1.log" >&2
  exit 1
}

virklink_args=()
if [ "$force_sim" = yes ] || ! real_camera_present; then
  [ "$force_sim" = yes ] || echo "run: no Kestryl camera on USB; using a simulated camera"
  start_simulated_camera
  # Connect at once and go live, for this run only: the stored settings are left as they are.
  virklink_args+=(--auto-connect --live)
else
  echo "run: Kestryl camera found on USB"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "run: no display found; Kestryl Link runs off-screen (QT_QPA_PLATFORM=offscreen), Ctrl-C ends it"
fi
if [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
  virklink_args+=(--no-splash)
fi

echo "run: starting Kestryl Link; close its window or press Ctrl-C to stop"
# In the background so that the script's traps run at once on a signal; Kestryl Link reports on
# standard error the cameras it connected and when live video reaches its window. A second
# termination signal ends it at once, so it must not get the terminal's Ctrl-C as well.
status=0
setsid "$virklink" "${virklink_args[@]}" &
app_pid=$!
wait "$app_pid" || status=$?
app_pid=
exit "$status"
