#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, run and test.
# Idempotent: apt skips what is already installed. Runs as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ ccache clang libclang-rt-14-dev clang-format-14 pkg-config
  # build and run
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-image-formats-plugins libgl-dev
  libusb-1.0-0-dev libaravis-dev aravis-tools-cli
  libtiff-dev libturbojpeg0-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libfftw3-dev libxlsxwriter-dev libcli11-dev nlohmann-json3-dev zlib1g-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libopencv-dev
  xvfb xauth imagemagick ffmpeg libtiff-tools python3 fonts-dejavu-core
)

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
