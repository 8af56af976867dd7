#!/usr/bin/env bash
# Decode rate of sarlo-decode against gpsdecode on the same ~50 MB file of real NMEA captures,
# on one core (the fastest of three runs each). Prints both rates and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/big-capture.sh
bash scripts/deps.sh gpsd-clients
# A unity build: the test command builds this from a clean clone, and it takes half the processor time.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSARLO_TESTS=OFF -DSARLO_GUI=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-release --target sarlo-decode >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_big_capture "$work"
ours=$(rate taskset -c 0 build-release/tools/sarlo-decode --stats "$work/big.nmea")
theirs=$(rate sh -c "taskset -c 0 gpsdecode -j < '$work/big.nmea'")
echo "file: $size bytes"
echo "sarlo-decode --stats: $ours MB/s"
echo "gpsdecode -j:         $theirs MB/s"
echo "$ours $theirs" | awk '{ printf "ratio: %.1f x\n", $1 / $2 }'
