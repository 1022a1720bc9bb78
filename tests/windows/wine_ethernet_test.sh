#!/usr/bin/env bash
# wine_ethernet_test.sh WINDOWS_BUILD_DIR SIM_PROGRAM
# Runs the Windows host program ethernet_dll_test.exe of WINDOWS_BUILD_DIR under Wine against
# two simulated units (SIM_PROGRAM, a Linux build of qm207-sim) inside a private network
# namespace: nothing it sends can leave the machine. One unit answers everything, the other
# never answers a keep-alive. The Wine prefix lives in the build directory.
set -euo pipefail
build=$(cd "$1" && pwd)
sim=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
run="$build/wine-run"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ -z "${QM207_INSIDE_PRIVATE_NETWORK:-}" ]; then
  mkdir -p "$run"
  cp "$build/tests/windows/ethernet_dll_test.exe" "$build/driver/UsbQm207.dll" "$run/"
  cp "$build/driver/UsbQm207.dll" "$run/UsbQm207-unload.dll"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX (once)"
    timeout 300 wine wineboot -i >/dev/null 2>&1
  fi
  # Wine makes sockets in its server: the server must start inside the namespace.
  timeout 60 wineserver -w
  QM207_INSIDE_PRIVATE_NETWORK=1 exec timeout 300 unshare --net "$0" "$@"
fi

ip link set lo up
sims=()
stop() {
  timeout 30 wineserver -k 2>/dev/null || true
  for pid in "${sims[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
start_sim() {
  local output=$1
  shift
  : >"$output"
  "$sim" --broadcast-address 127.255.255.255 "$@" >"$output" &
  sims+=($!)
  for _ in $(seq 100); do
    grep -q '^ready' "$output" && return 0
    sleep 0.1
  done
  echo "qm207-sim did not get ready: $*" >&2
  return 1
}
start_sim "$run/live.txt" --address 127.0.0.2 --serial SIM0000001
start_sim "$run/silent.txt" --address 127.0.0.3 --serial SIM0000002 --ignore-keep-alives

export QM207_BROADCAST_ADDRESS=127.255.255.255 QM207_DISCOVERY_LOCAL_PORT=0
cd "$run"
timeout 120 wine ethernet_dll_test.exe "$version" SIM0000001 127.0.0.3 UsbQm207-unload.dll
