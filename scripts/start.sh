#!/usr/bin/env bash
# Builds the workbench program and its plug-ins (nothing else: no tests, no tools) and starts its
# window (installs missing Debian 12 packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_GUI=ON -DSARLO_TESTS=OFF \
  -DSARLO_BENCH=OFF >/dev/null
# The program's target depends on every plug-in it ships with.
cmake --build build-app --target sarlo-workbench
exec build-app/app/sarlo-workbench "$@"
