# Sourced by the scripts and tests that need a simulated unit on loopback.
#
# start_simulated_unit PROGRAM OUTPUT [qm207-sim options...]
#   starts the qm207-sim PROGRAM on 127.0.0.2 with ports chosen by the system and its lines
#   written to OUTPUT, waits at most 10 s for it to be ready, and sets sim_pid, unit
#   (ADDRESS:PORT), unit_serial and discovery_port. It points the library's discovery at the
#   loopback broadcast address and that port, so that nothing leaves the machine.
# stop_simulated_unit
#   ends it (safe to call twice, for example from an exit trap).
sim_pid=

start_simulated_unit() {
  local program=$1 output=$2
  shift 2
  "$program" --address 127.0.0.2 --command-port 0 --discovery-port 0 \
    --broadcast-address 127.255.255.255 "$@" >"$output" &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q '^ready' "$output" && break
    kill -0 "$sim_pid" 2>/dev/null || { echo "qm207-sim did not start" >&2; return 1; }
    sleep 0.1
  done
  grep -q '^ready' "$output" || { echo "qm207-sim did not get ready" >&2; return 1; }
  unit=$(sed -n 's/^unit 1: \([0-9.]*:[0-9]*\) .*/\1/p' "$output")
  unit_serial=$(sed -n 's/^unit 1: .* serial \([^ ]*\) .*/\1/p' "$output")
  discovery_port=$(sed -n 's/^unit 1: .* discovery port \([0-9]*\).*/\1/p' "$output")
  export QM207_BROADCAST_ADDRESS=127.255.255.255
  export QM207_DISCOVERY_PORT=$discovery_port
  export QM207_DISCOVERY_LOCAL_PORT=0
}

stop_simulated_unit() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}
