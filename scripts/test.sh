#!/usr/bin/env bash
# The whole test run: installs what is missing, builds, runs every test, checks the Windows
# DLLs (export tables, Wine tests), the installation and the Debian packages, then runs the
# library's tests again under AddressSanitizer+UndefinedBehaviorSanitizer and the threaded
# ones under ThreadSanitizer, and last runs each fuzz target for a short while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

scripts/build.sh build
ctest --test-dir build --output-on-failure -j 2

# The library as a Windows DLL (32 and 64 bits): export tables, and the 64-bit one under Wine.
scripts/windows_test.sh build

# Installation: a staged install with programs built on it, then the Debian packages of this
# build, checked and run from a scratch root.
tests/install/staged_install_test.sh build
scripts/package.sh build
tests/install/packages_test.sh build/packages

# TSan needs a fixed address-space layout on newer kernels.
setarch=(); command -v setarch >/dev/null && setarch=(setarch "$(uname -m)" -R)

scripts/build.sh build-asan -DQM207_SANITIZE=address -DQM207_BUILD_APP=OFF -DQM207_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "${setarch[@]}" ctest --test-dir build-asan --output-on-failure -j 2 -L driver

scripts/build.sh build-tsan -DQM207_SANITIZE=thread -DQM207_BUILD_APP=OFF -DQM207_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "${setarch[@]}" ctest --test-dir build-tsan --output-on-failure -j 2 -L threaded

# A short libFuzzer run of each target (clang, ASan+UBSan) on its corpus.
QM207_FUZZ_JOBS=2 scripts/fuzz.sh "${QM207_FUZZ_SECONDS:-20}"
