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
. scripts/simulated_unit.sh
cleanup() {
  stop_simulated_unit
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The unit: its command and discovery ports are chosen by the system and printed; discovery
# is pointed at it on loopback.
start_simulated_unit "$build/sim/qm207-sim" "$work/sim.out" \
  --channel 1,pt,21.5,drift=0.002,noise=0.01 \
  --channel 2,pt,36.6,noise=0.02 \
  --channel 3,ohm,109.73,noise=0.001 \
  --channel 4,diff,12.5,drift=0.01
echo "simulated unit at $unit (discovery port $discovery_port)"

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
