#!/usr/bin/env bash
# Builds the workbench and starts its window (installs missing Debian 12 packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_GUI=ON
cmake --build build
exec build/app/sarlo-workbench "$@"
