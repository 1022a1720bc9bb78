#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only when one is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ make pkg-config
  clang libclang-rt-14-dev llvm
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libmosquitto-dev mosquitto mosquitto-clients openssl
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  qt6-translations-l10n
  libusb-1.0-0
  python3 python3-pytest python3-pip python3-setuptools python3-wheel
  iproute2 util-linux procps
  dpkg-dev file lintian man-db
  xvfb xauth
  mingw-w64 g++-mingw-w64 binutils-mingw-w64 wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  # Several builds may install at once: wait for the package lock instead of failing.
  lock=(-o DPkg::Lock::Timeout=600)
  "${sudo[@]}" apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
