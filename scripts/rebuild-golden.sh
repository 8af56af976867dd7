#!/usr/bin/env bash
# Rewrites the golden decode files from the current sarlo-decode. Say in the commit why they changed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DSARLO_GOLDEN_REBUILD=ON >/dev/null
cmake --build build --target sarlo-decode
(cd build && ctest -R '^golden_' --output-on-failure)
cmake -S . -B build -DSARLO_GOLDEN_REBUILD=OFF >/dev/null
git status --short tests/golden
