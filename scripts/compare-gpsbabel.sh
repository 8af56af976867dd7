#!/usr/bin/env bash
# Recording rate of the workbench's road (capture bytes, NMEA protocol, receiver, one recording, log
# file on disk) against gpsbabel's NMEA-to-GPX conversion, on the same ~50 MB file of real NMEA
# captures, both on one core. Prints both rates (MB of input per second) and their ratio.
#   bash scripts/compare-gpsbabel.sh ["LOG TYPE"]     (default "ASCII"; "GPX (NMEA)" writes GPX)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/big-capture.sh
type=${1:-ASCII}
bash scripts/deps.sh gpsbabel
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSARLO_TESTS=OFF -DSARLO_GUI=OFF >/dev/null
cmake --build build-release --target sarlo-decode >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_big_capture "$work"
mkdir "$work/out"
ours=$(rate taskset -c 0 build-release/tools/sarlo-decode --record "$type" --out "$work/out" "$work/big.nmea")
theirs=$(rate taskset -c 0 gpsbabel -i nmea -f "$work/big.nmea" -o gpx -F "$work/gpsbabel.gpx")
echo "file: $size bytes"
echo "sarlo-decode --record \"$type\": $ours MB/s ($(stat -c %s "$work"/out/* | head -1) bytes written)"
echo "gpsbabel -i nmea -o gpx:      $theirs MB/s ($(stat -c %s "$work/gpsbabel.gpx") bytes written)"
echo "$ours $theirs" | awk '{ printf "ratio: %.1f x (target: at least 20 x)\n", $1 / $2 }'
