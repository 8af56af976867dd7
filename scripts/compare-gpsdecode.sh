#!/usr/bin/env bash
# Decode rate of sarlo-decode against gpsdecode on the same ~50 MB file of real NMEA captures,
# on one core (the fastest of three runs each). Prints both rates and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh gpsd-clients
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSARLO_TESTS=OFF -DSARLO_GUI=OFF >/dev/null
cmake --build build-release --target sarlo-decode >/dev/null
data=${SARLO_SHARED_DATA:-../shared/data}/nmea-real
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$data"/*.log > "$work/one.nmea"
: > "$work/big.nmea"
while [ "$(stat -c %s "$work/big.nmea")" -lt 50000000 ]; do cat "$work/one.nmea" >> "$work/big.nmea"; done
size=$(stat -c %s "$work/big.nmea")
rate() { # command...: prints MB/s of the fastest of three runs (a shared machine only ever slows a run)
  local start end best=0 r
  for _ in 1 2 3; do
    start=$(date +%s.%N); "$@" < "$work/big.nmea" > /dev/null; end=$(date +%s.%N)
    r=$(echo "$size $start $end" | awk '{ printf "%.2f", $1 / ($3 - $2) / 1e6 }')
    best=$(echo "$best $r" | awk '{ print ($2 > $1) ? $2 : $1 }')
  done
  echo "$best"
}
ours=$(rate taskset -c 0 build-release/tools/sarlo-decode --stats)
theirs=$(rate taskset -c 0 gpsdecode -j)
echo "file: $size bytes"
echo "sarlo-decode --stats: $ours MB/s"
echo "gpsdecode -j:         $theirs MB/s"
echo "$ours $theirs" | awk '{ printf "ratio: %.1f x\n", $1 / $2 }'
