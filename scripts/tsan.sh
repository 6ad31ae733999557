#!/usr/bin/env bash
# Builds the suites that exercise threads (ctest label "threads": driver, camera program,
# simulated link, virkctl, the application's camera model) with ThreadSanitizer and runs them.
# Fails when a test fails or when any process of the run, the brisa and virkctl processes the
# tests start included, reported a race or a lock-order problem.
# Usage: scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/tsan}")
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
# Assertions stay on, as in the other builds (the release flags carry no -DNDEBUG).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 -DKESTRYL_TSAN=ON -DKESTRYL_BENCH=OFF
cmake --build "$build" --target thread_suites

# Every process writes its reports to its own file, so that races in the camera processes the
# tests start count as well as those in the test programs.
reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="suppressions=$root/.ci/tsan.supp log_path=$reports/report second_deadlock_stack=1 history_size=4${TSAN_OPTIONS:+ $TSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen

# Tests left out, each for a known problem that is not a test failure of its own. Remove an entry
# once its cause is fixed.
known_problems=(
  # TFrameGrabThread waits on a QWaitCondition with its QMutex: Qt's inline QMutex code tells
  # ThreadSanitizer of each lock, but the unlock and relock inside QWaitCondition::wait happen in
  # libQt6Core, which is not built for it, so every later use of the mutex is misread ("double
  # lock", races between two holders of the mutex). With std::mutex and
  # std::condition_variable the thread would be checked like the rest.
  '^CameraFrameGrabThread\.'
  '^CameraDisplayWiring\.ImageTriggerFiresTheLiveThreadsTriggerInArm$'
)
excluded=$(IFS='|'; echo "${known_problems[*]}")

status=0
ctest --test-dir "$build" -L threads -E "$excluded" --output-on-failure --timeout 900 -j2 || status=1

shopt -s nullglob
found=("$reports"/report.*)
if [ ${#found[@]} -gt 0 ]; then
  echo "tsan: ${#found[@]} process(es) reported problems:"
  for report in "${found[@]}"; do
    echo "---- $report"
    head -n 120 "$report"
  done
  status=1
fi
[ "$status" -eq 0 ] && echo "tsan: no races reported"
exit $status
