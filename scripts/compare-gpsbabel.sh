#!/usr/bin/env bash
# Recording rate of the workbench's road (capture bytes, NMEA protocol, receiver, one recording, log
# file on disk) against gpsbabel's NMEA-to-GPX conversion, on the same ~50 MB file of real NMEA
# captures, both on one core. Prints both rates (MB of input per second) and their ratio.
#   bash scripts/compare-gpsbabel.sh ["LOG TYPE"]     (default "ASCII"; "GPX (NMEA)" writes GPX)
set -euo pipefail
cd "$(dirname "$0")/.."
type=${1:-ASCII}
bash scripts/deps.sh gpsbabel
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSARLO_TESTS=OFF -DSARLO_GUI=OFF >/dev/null
cmake --build build-release --target sarlo-decode >/dev/null
data=${SARLO_SHARED_DATA:-../shared/data}/nmea-real
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$data"/*.log > "$work/one.nmea"
: > "$work/big.nmea"
while [ "$(stat -c %s "$work/big.nmea")" -lt 50000000 ]; do cat "$work/one.nmea" >> "$work/big.nmea"; done
size=$(stat -c %s "$work/big.nmea")
mkdir "$work/out"
rate() { # command...: runs it and prints MB of input per second
  local start end
  start=$(date +%s.%N); "$@" > /dev/null 2>&1; end=$(date +%s.%N)
  echo "$size $start $end" | awk '{ printf "%.2f", $1 / ($3 - $2) / 1e6 }'
}
ours=$(rate taskset -c 0 build-release/tools/sarlo-decode --record "$type" --out "$work/out" "$work/big.nmea")
theirs=$(rate taskset -c 0 gpsbabel -i nmea -f "$work/big.nmea" -o gpx -F "$work/gpsbabel.gpx")
echo "file: $size bytes"
echo "sarlo-decode --record \"$type\": $ours MB/s ($(stat -c %s "$work"/out/* | head -1) bytes written)"
echo "gpsbabel -i nmea -o gpx:      $theirs MB/s ($(stat -c %s "$work/gpsbabel.gpx") bytes written)"
echo "$ours $theirs" | awk '{ printf "ratio: %.1f x (target: at least 20 x)\n", $1 / $2 }'
