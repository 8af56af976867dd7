# Sourced by the comparison scripts: make_big_capture FOLDER writes FOLDER/big.nmea, the real NMEA
# captures beside the clone repeated to at least 50 MB, and sets $size; rate COMMAND... runs the
# command three times and prints the MB of that file per second of the fastest run.
make_big_capture() {
  local data=${SARLO_SHARED_DATA:-../shared/data}/nmea-real
  cat "$data"/*.log > "$1/one.nmea"
  : > "$1/big.nmea"
  while [ "$(stat -c %s "$1/big.nmea")" -lt 50000000 ]; do cat "$1/one.nmea" >> "$1/big.nmea"; done
  size=$(stat -c %s "$1/big.nmea")
}
rate() { # the fastest of three runs: a shared machine only ever slows a run
  local start end best=0 r
  for _ in 1 2 3; do
    start=$(date +%s.%N); "$@" > /dev/null 2>&1; end=$(date +%s.%N)
    r=$(echo "$size $start $end" | awk '{ printf "%.2f", $1 / ($3 - $2) / 1e6 }')
    best=$(echo "$best $r" | awk '{ print ($2 > $1) ? $2 : $1 }')
  done
  echo "$best"
}
