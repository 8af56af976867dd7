# Sourced by the comparison scripts: make_big_capture FOLDER writes FOLDER/big.nmea, the real NMEA
# captures beside the clone repeated to at least 50 MB, and sets $size; rate COMMAND... runs the
# command and prints the MB of that file per second.
make_big_capture() {
  local data=${SARLO_SHARED_DATA:-../shared/data}/nmea-real
  cat "$data"/*.log > "$1/one.nmea"
  : > "$1/big.nmea"
  while [ "$(stat -c %s "$1/big.nmea")" -lt 50000000 ]; do cat "$1/one.nmea" >> "$1/big.nmea"; done
  size=$(stat -c %s "$1/big.nmea")
}
rate() {
  local start end
  start=$(date +%s.%N); "$@" > /dev/null 2>&1; end=$(date +%s.%N)
  echo "$size $start $end" | awk '{ printf "%.2f", $1 / ($3 - $2) / 1e6 }'
}
