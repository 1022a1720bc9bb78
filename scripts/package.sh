#!/usr/bin/env bash
# package.sh [BUILD_DIR]: builds the project (default build/) and makes its Debian packages
# from that build in BUILD_DIR/packages: libusbqm207-1, libusbqm207-dev, vorn207, qm207-tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build}
scripts/build.sh "$build"
out=$build/packages
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$build/cpack.log" 2>&1 ||
  { cat "$build/cpack.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*.deb
