#!/usr/bin/env bash
# Smoke test of the whole program on a real X server: a simulated camera, then
# `virklink --auto-connect --live --no-splash` under xvfb-run; once the program says live video
# reaches its window, two screenshots of the X root window are taken and the image control's
# region must show a picture (many grey levels) that moves (the two shots differ).
# Usage: smoke.sh BRISA SIMLINK_PROBE VIRKLINK WORK_DIR
# Ends with 77 (skipped) when xvfb-run or ImageMagick's import/identify/compare are missing.
set -euo pipefail
brisa=$1 probe=$2 virklink=$3 work=$4

for tool in xvfb-run import identify compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "smoke: skipped, $tool is not installed (scripts/setup.sh installs xvfb and imagemagick)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"/{run,config,data,sim,state}
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export VIRK_SIM_DIR=$work/sim VIRK_TRANSPORT=sim
unset QT_QPA_PLATFORM VIRKLINK_AUTOCONNECT DISPLAY WAYLAND_DISPLAY

camera_pid=
finish() {
  if [ -n "$camera_pid" ]; then
    kill -TERM "$camera_pid" 2>/dev/null || true
    wait "$camera_pid" 2>/dev/null || true
  fi
}
trap finish EXIT

"$brisa" --sim --state "$work/state" --name cam0 --serial 4B000000 >"$work/camera.log" 2>&1 &
camera_pid=$!
for _ in $(seq 1 120); do
  if "$probe" cam0 >/dev/null 2>&1; then break; fi
  kill -0 "$camera_pid" 2>/dev/null || { echo "smoke: the camera program ended during start-up"; exit 1; }
  sleep 0.5
done
"$probe" cam0 >/dev/null 2>&1 || { echo "smoke: the camera did not answer within 60 s"; exit 1; }

# The part that runs inside the X session: the program, the wait for live video, the shots.
cat >"$work/session.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
virklink=$1 work=$2
"$virklink" --auto-connect --live --no-splash 2>"$work/virklink.log" &
app=$!
live=no
for _ in $(seq 1 120); do
  if grep -q "virklink: live video from" "$work/virklink.log"; then live=yes; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.5
done
if [ "$live" = yes ]; then
  sleep 1  # a few frames after the first
  import -window root "$work/main-window-live.png"
  sleep 0.5
  import -window root "$work/main-window-live-later.png"
fi
kill -TERM "$app" 2>/dev/null || true
status=0
wait "$app" || status=$?
[ "$live" = yes ] || { echo "smoke: no live video within 60 s"; exit 1; }
exit "$status"
EOF
chmod +x "$work/session.sh"

session_status=0
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session.sh" "$virklink" "$work" || session_status=$?
cat "$work/virklink.log" | grep -v propagateSizeHints || true
if [ "$session_status" -ne 0 ]; then
  echo "smoke: the session failed ($session_status)"
  exit 1
fi

# The window (1008 x 760, centred on the 1280 x 1024 screen, no window manager) has its image
# control in the middle; the 512 x 512 picture is scaled to fit it. A square well inside it:
region=320x320+480+350
colours=$(identify -format '%k' "$work/main-window-live.png[$region]")
changed=$(compare -metric AE "$work/main-window-live.png[$region]" "$work/main-window-live-later.png[$region]" \
  null: 2>&1 || true)
echo "smoke: screenshot $work/main-window-live.png; image region $region: $colours colours, $changed pixels changed"
[ "$colours" -ge 64 ] || { echo "smoke: the image control looks blank"; exit 1; }
[ "${changed%% *}" != 0 ] || { echo "smoke: the picture did not move between two shots"; exit 1; }
grep -q "virklink: connected '.*' (camera id 0)" "$work/virklink.log" || { echo "smoke: no connect report"; exit 1; }
echo "smoke: passed"
