# Sourced by the installation tests: root (the project), work (a folder removed on exit, kept
# with KEEP_WORK=1 for a look after a failure), the simulated-unit helpers (a unit still
# running is stopped on exit) and fail MESSAGE.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "work folder: $work"
. "$root/scripts/simulated_unit.sh"
trap 'stop_simulated_unit; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
