#!/usr/bin/env bash
# Recording rate of the workbench's road (capture bytes, NMEA protocol, receiver, one recording, log
# file on disk) against gpsbabel's NMEA-to-GPX conversion, on the same ~50 MB file of real NMEA
# captures, all on one core, in one run. Prints the rates (MB of input per second, the fastest of
# three runs each) and the ratio of each log type to gpsbabel.
#   bash scripts/compare-gpsbabel.sh ["LOG TYPE"...]   (default: "ASCII", the NMEA sentence log, and
#                                                       "GPX (NMEA)", the GPX track)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/big-capture.sh
if [ $# -eq 0 ]; then set -- "ASCII" "GPX (NMEA)"; fi
bash scripts/deps.sh gpsbabel
# A unity build: the test command builds this from a clean clone, and it takes half the processor time.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSARLO_TESTS=OFF -DSARLO_GUI=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-release --target sarlo-decode >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_big_capture "$work"
theirs=$(rate taskset -c 0 gpsbabel -i nmea -f "$work/big.nmea" -o gpx -F "$work/gpsbabel.gpx")
echo "file: $size bytes"
echo "gpsbabel -i nmea -o gpx: $theirs MB/s ($(stat -c %s "$work/gpsbabel.gpx") bytes written)"
n=0
for type in "$@"; do
  # A folder per type; each run of it writes a file of its own ("_2", "_3" are added to the name).
  n=$((n + 1))
  mkdir "$work/out$n"
  ours=$(rate taskset -c 0 build-release/tools/sarlo-decode --record "$type" --out "$work/out$n" "$work/big.nmea")
  echo "sarlo-decode --record \"$type\": $ours MB/s ($(stat -c %s "$work/out$n"/* | head -1) bytes written)"
  echo "$ours $theirs" | awk -v type="$type" '{ printf "ratio (%s): %.1f x (target: at least 20 x)\n", type, $1 / $2 }'
done
