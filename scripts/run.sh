#!/usr/bin/env bash
# The main job: builds everything and shows the library reaching units.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build
build/tools/qm207-list
