#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the fuzz targets with clang and libFuzzer (library and targets
# under ASan+UBSan, the library instrumented for coverage) into build-fuzz, and runs each
# target for SECONDS (default 60) on its corpus. Inputs that widen coverage go to
# build-fuzz/corpus/<target> (fuzz/corpus/<target> keeps the hand-made seeds); a failing
# input is kept as build-fuzz/crash-<target>-*, and the script fails.
#   QM207_FUZZ_TARGETS="a b"  runs only those targets
#   QM207_FUZZ_JOBS=N         runs N targets at once (default 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
targets=(${QM207_FUZZ_TARGETS:-conversion_packet announcement eeprom_reply kernel_driver_reply project_reader})
jobs=${QM207_FUZZ_JOBS:-1}
dir=build-fuzz
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang (scripts/install-deps.sh installs it)" >&2; exit 1; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "${generator[@]}" >/dev/null \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DQM207_SANITIZE=address -DQM207_BUILD_APP=OFF -DQM207_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Discovery and the unit's replies stay on loopback inside the targets; this keeps a
# stray lookup of the defaults there as well.
export QM207_BROADCAST_ADDRESS=127.255.255.255 QM207_DISCOVERY_LOCAL_PORT=0

run() {
  local target=$1 corpus=$dir/corpus/$1
  mkdir -p "$corpus"
  echo "== $target: ${seconds} s"
  # -timeout: one input that takes longer is a hang; -rss_limit_mb: one that eats memory.
  "$dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/crash-$target-" \
    "$corpus" "fuzz/corpus/$target" >"$dir/$target.log" 2>&1 || {
    tail -n 60 "$dir/$target.log"
    echo "== $target FAILED (input kept as $dir/crash-$target-*)"
    return 1
  }
  grep -E '(DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$dir/$target.log" |
    sed "s/^/$target: /"
}

failed=0
running=0
for target in "${targets[@]}"; do
  run "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
