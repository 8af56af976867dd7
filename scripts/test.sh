#!/usr/bin/env bash
# Builds everything with ASan+UBSan (warnings are errors, the benchmarks built but not run), runs the
# fuzz targets for a fixed time each, the threaded tests under ThreadSanitizer, the decode-rate comparison, then
# every test. Non-zero exit on any failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh gpsbabel gpsd-clients locales rtklib poppler-utils
jobs=$(nproc)
# ccache (when present) shares objects between clones of the tree on this machine.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# The number tests run under a comma-decimal locale, so it has to exist.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSARLO_ASAN=ON -DSARLO_WERROR=ON -DSARLO_BENCH=ON
cmake --build build-asan -j "$jobs"

# True when a log holds a sanitizer or libFuzzer report (also one a recovering sanitizer printed).
has_report() {
  grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|WARNING: ThreadSanitizer|SUMMARY: (Address|Undefined|Thread|Leak)' "$1"
}

# Fuzz targets: clang with libFuzzer, each for SARLO_FUZZ_SECONDS (default 60), as many side by side as
# there are cores. Inputs are capped where longer ones only repeat what a short one reaches.
fuzz_seconds=${SARLO_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  declare -A max_len=(
    [nmea_protocol_fuzz]=1100 # the longest sentence kept (1021 characters) and its line end
    [tbp_framer_fuzz]=8192    # a few of the largest frames (2164 bytes)
    [tbp_messages_fuzz]=2400  # the largest data part of either variant
    [agps_frame_fuzz]=12000   # past the 10000-byte packet limit
    [xml_reader_fuzz]=4096
    [msg_xml_fuzz]=8192        # the XML of the largest message
    [state_file_fuzz]=16384    # a state file of eight receivers and their viewers
    [datafiles_almanac_fuzz]=8192   # a dozen YUMA blocks or SEM records
    [datafiles_ephemeris_fuzz]=8192 # two ephemeris XML satellites, four QAVL blocks
    [markers_lmf_fuzz]=4096
  )
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_FUZZ=ON \
    -DSARLO_TESTS=OFF -DSARLO_GUI=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  fuzz_one() { # name: runs one target, prints its verdict, non-zero on a finding
    local name=$1 log="build-fuzz/$1.log" corpus
    corpus=$(mktemp -d)
    local rc=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "build-fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" \
      -rss_limit_mb=2048 -max_len="${max_len[$name]:-4096}" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$name-" "$corpus" "tests/data/${name%%_*}" >"$log" 2>&1 || rc=$?
    rm -rf "$corpus"
    if [ $rc -ne 0 ] || has_report "$log"; then
      echo "FUZZ FAILURE in $name:"
      tail -n 60 "$log"
      return 1
    fi
    grep -E 'stat::number_of_executed_units' "$log" | sed "s/^/$name: /" || true
  }
  names=()
  for f in build-fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] && names+=("$(basename "$f")")
  done
  echo "fuzzing ${#names[@]} targets for ${fuzz_seconds}s each, $jobs at a time"
  fail=0
  for ((i = 0; i < ${#names[@]}; i += jobs)); do
    pids=()
    for name in "${names[@]:i:jobs}"; do
      fuzz_one "$name" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do
      wait "$pid" || fail=1
    done
  done
  [ "$fail" -eq 0 ] || exit 1
fi

# Thread-heavy test programs once more under ThreadSanitizer. The window tests run with the reports
# from inside Qt's uninstrumented libraries suppressed (tests/tsan-qt.supp) and without the GLib loop.
tsan_tests=(test_messages test_protocols test_core test_agps test_ui test_app test_viewers test_recording test_datafiles test_replay test_converters test_commands)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_TSAN=ON -DSARLO_WERROR=ON \
  -DSARLO_GUI=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan-qt.supp" QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1 \
    "build-tsan/tests/$t" --gtest_brief=1 >"build-tsan/$t.log" 2>&1 && ! has_report "build-tsan/$t.log" ||
    { echo "TSAN FAILURE in $t:"; tail -n 80 "build-tsan/$t.log"; exit 1; }
  echo "tsan: $t clean"
done

# The decode rate against gpsdecode (installed above): printed, not judged, as machines differ.
bash scripts/compare-gpsdecode.sh || echo "the decode-rate comparison did not run"

(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure -j "$jobs")
