#!/usr/bin/env bash
# windows_test.sh LINUX_BUILD_DIR
# Builds UsbQm207.dll for 32-bit and 64-bit Windows with mingw-w64, checks both export
# tables, and runs the 64-bit host program under Wine against qm207-sim of LINUX_BUILD_DIR in
# a private network namespace. Skips, saying why, where mingw-w64, Wine or the namespace are
# missing (scripts/install-deps.sh installs the first two).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$(cd "$1" && pwd)
cd "$root"
for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || { echo "Windows build skipped: no $tool"; exit 0; }
done

for arch in i686 x86_64; do
  scripts/build.sh "build-win/$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake"
  tests/windows/check_exports.sh "build-win/$arch/driver/UsbQm207.dll" "$arch"
done

if ! command -v wine >/dev/null || ! [ -x /usr/lib/wine/wine64 ]; then
  echo "Wine tests skipped: no wine64"
  exit 0
fi
if ! unshare --net true 2>/dev/null; then
  echo "Wine tests skipped: no private network namespace can be made here (needs root)"
  exit 0
fi
tests/windows/wine_ethernet_test.sh build-win/x86_64 "$linux_build/sim/qm207-sim"
