#!/usr/bin/env bash
# The main job: builds everything, starts a simulated QM-207 unit on loopback and the
# application Vorn207 pointed at it. Log in (for example laborant / morwinek), then
# Projekt > Nowy connects to the unit and shows the channel settings.
#
# Nothing leaves the machine: the unit listens on 127.0.0.2 and discovery is pointed at the
# loopback broadcast address. Without a display the application runs under Xvfb.
# VORN207_RUN_SECONDS=N ends the application after N seconds (for unattended runs);
# QM207_BUILD_DIR chooses the build folder (default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
build=${QM207_BUILD_DIR:-build}
scripts/build.sh "$build"
build=$(cd "$build" && pwd)

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The unit: its command and discovery ports are chosen by the system and printed.
"$build/sim/qm207-sim" --address 127.0.0.2 --command-port 0 --discovery-port 0 \
  --broadcast-address 127.255.255.255 \
  --channel 1,pt,21.5,drift=0.002,noise=0.01 \
  --channel 2,pt,36.6,noise=0.02 \
  --channel 3,ohm,109.73,noise=0.001 \
  --channel 4,diff,12.5,drift=0.01 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$work/sim.out" && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "qm207-sim did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready' "$work/sim.out" || { echo "qm207-sim did not get ready" >&2; exit 1; }
unit=$(sed -n 's/^unit 1: \([0-9.]*:[0-9]*\) .*/\1/p' "$work/sim.out")
discovery_port=$(sed -n 's/^unit 1: .* discovery port \([0-9]*\).*/\1/p' "$work/sim.out")
echo "simulated unit at $unit (discovery port $discovery_port)"

export QM207_BROADCAST_ADDRESS=127.255.255.255
export QM207_DISCOVERY_PORT=$discovery_port
export QM207_DISCOVERY_LOCAL_PORT=0

"$build/tools/qm207/qm207" list --ethernet || true

# The application keeps its measurement folders (Pomiary/<user>, logfile.txt) under the
# directory it starts in.
data=${VORN207_DATA:-$build/run}
mkdir -p "$data"
cd "$data"
echo "measurement folders under $data"
app=("$build/app/vorn207" --unit "$unit")
if [ -n "${VORN207_RUN_SECONDS:-}" ]; then
  app=(timeout --signal=TERM --kill-after=10 "$VORN207_RUN_SECONDS" "${app[@]}")
fi
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "${app[@]}" || status=$?
else
  echo "no display: running Vorn207 under Xvfb (Ctrl-C ends it)"
  xvfb-run -a -s "-screen 0 1280x1024x24" "${app[@]}" || status=$?
fi
# The time limit of an unattended run is a normal end.
[ -n "${VORN207_RUN_SECONDS:-}" ] && [ "$status" -eq 124 ] && status=0
exit "$status"
