#!/usr/bin/env bash
# Builds everything with ASan+UBSan (warnings are errors, the benchmarks built but not run), runs the
# fuzz targets for a fixed time each, the threaded tests under ThreadSanitizer, the decode-rate comparison, then
# every test. Non-zero exit on any failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's wall time and processor time (user + system of the programs it ran, which a busy
# machine stretches far less than the wall time), printed as it ends and again in a table at the end
# (also after a failure).
step_name=""
step_start=$SECONDS
step_cpu_start=0
step_times=()
cpu_seconds() { # sets cpu_now: processor time of the finished child processes so far, in whole
  # seconds (run in this shell, not in a command substitution, whose own children would be counted)
  local file
  file=$(mktemp)
  times >"$file"
  cpu_now=$(tail -n 1 "$file" | awk '{ s = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] } printf "%d", s }')
  rm -f "$file"
}
step() { # name of the next step ("" for none): ends the step under way
  local now=$SECONDS cpu
  cpu_seconds
  cpu=$cpu_now
  if [ -n "$step_name" ]; then
    step_times+=("$(printf '%-22s %3dm%02ds  (cpu %3dm%02ds)' "$step_name" $(((now - step_start) / 60)) \
      $(((now - step_start) % 60)) $(((cpu - step_cpu_start) / 60)) $(((cpu - step_cpu_start) % 60)))")
    echo "== ${step_times[-1]}"
  fi
  step_name=$1
  step_start=$now
  step_cpu_start=$cpu
}
step_table() {
  step ""
  echo "== step times ($(nproc) cores):"
  printf '   %s\n' "${step_times[@]}"
  printf '   %-22s %3dm%02ds\n' total $((SECONDS / 60)) $((SECONDS % 60))
}
# Every program a step starts ends before the command does: on any exit (a failure, a time limit,
# the command itself being stopped) the steps' background programs are ended, each with what it
# started.
descendants() { # pid: its descendants, deepest first
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}
end_programs() {
  local pids
  pids=$(descendants $$)
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  wait 2>/dev/null || true
}
trap 'end_programs; step_table' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The time limit of one program run by a step (a fuzz target over its budget, a ThreadSanitizer test
# program, the decode comparison), in seconds: a program that hangs is ended and its step fails.
# ctest gives each test or shard the same limit (SARLO_TEST_TIMEOUT in tests/CMakeLists.txt).
program_limit=300
# Runs "limit command..." under a time limit; exit status 124 when it was ended for its time.
limited() {
  local limit=$1
  shift
  timeout --kill-after=10 "$limit" "$@"
}

step "dependencies"
bash scripts/deps.sh gpsbabel gpsd-clients locales rtklib poppler-utils procps
jobs=$(nproc)
# ccache (when present) shares objects between clones of the tree on this machine.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# The number tests run under a comma-decimal locale, so it has to exist.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The three builds are unity builds with line tables for debug information: a clean clone (CI has
# no compiler cache) builds in about half the processor time.
fast_build=(-DCMAKE_UNITY_BUILD=ON -DSARLO_LINE_TABLES=ON)

# The ASan+UBSan build uses clang: it builds in about half the processor time of g++, its programs
# run the tests faster, and its warnings are errors as well; the ThreadSanitizer build below stays
# with g++, so that both compilers' warnings hold. ctest runs each test program in shards (one per
# test source file) rather than a process per test.
step "build ASan"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSARLO_ASAN=ON -DSARLO_WERROR=ON \
  -DSARLO_BENCH=ON -DSARLO_TEST_SHARDS=ON "${fast_build[@]}"
cmake --build build-asan -j "$jobs"

# True when a log holds a sanitizer or libFuzzer report (also one a recovering sanitizer printed).
has_report() {
  grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|WARNING: ThreadSanitizer|SUMMARY: (Address|Undefined|Thread|Leak)' "$1"
}

# Runs "command name" for every name, as many side by side as there are cores; non-zero when any
# of them failed (each prints its own verdict).
run_pool() { # command name...
  local command=$1 running=0 fail=0 name
  shift
  for name in "$@"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || fail=1
      running=$((running - 1))
    fi
    "$command" "$name" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || fail=1
    running=$((running - 1))
  done
  return "$fail"
}

# Fuzz targets: clang with libFuzzer, as many side by side as there are cores. The fuzz runs have a
# fixed budget of wall time, SARLO_FUZZ_TOTAL_SECONDS (default 180), shared out over the targets and
# the cores (at least 20 s a target), so adding targets does not lengthen the test command;
# SARLO_FUZZ_SECONDS sets each target's time instead, 0 skips fuzzing. Inputs are capped where
# longer ones only repeat what a short one reaches.
fuzz_total=${SARLO_FUZZ_TOTAL_SECONDS:-180}
if [ "${SARLO_FUZZ_SECONDS:-1}" -gt 0 ] && [ "$fuzz_total" -gt 0 ]; then
  declare -A max_len=(
    [nmea_protocol_fuzz]=1100 # the longest sentence kept (1021 characters) and its line end
    [tbp_framer_fuzz]=8192    # a few of the largest frames (2164 bytes)
    [tbp_messages_fuzz]=2400  # the largest data part of either variant
    [agps_frame_fuzz]=12000   # past the 10000-byte packet limit
    [xml_reader_fuzz]=4096
    [msg_xml_fuzz]=8192        # the XML of the largest message
    [state_file_fuzz]=16384    # a state file of eight receivers and their viewers
    [convert_logs_fuzz]=8192   # a few of the largest TBP frames or NMEA sentences, fed to five conversions
    [xmltotext_convert_fuzz]=4096
    [datafiles_almanac_fuzz]=8192   # a dozen YUMA blocks or SEM records
    [datafiles_ephemeris_fuzz]=8192 # two ephemeris XML satellites, four QAVL blocks
    [markers_lmf_fuzz]=4096
  )
  step "build fuzz"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_FUZZ=ON \
    -DSARLO_TESTS=OFF -DSARLO_GUI=OFF "${fast_build[@]}" >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  fuzz_one() { # name: runs one target, prints its verdict, non-zero on a finding
    local name=$1 log="build-fuzz/$1.log" corpus
    corpus=$(mktemp -d)
    local rc=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 limited $((fuzz_seconds + program_limit)) \
      "build-fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=60 -rss_limit_mb=2048 -max_len="${max_len[$name]:-4096}" -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$name-" "$corpus" "tests/data/${name%%_*}" >"$log" 2>&1 || rc=$?
    rm -rf "$corpus"
    if [ $rc -eq 124 ]; then
      echo "FUZZ FAILURE in $name: still running $program_limit s after its budget, ended"
      tail -n 20 "$log"
      return 1
    elif [ $rc -ne 0 ] || has_report "$log"; then
      echo "FUZZ FAILURE in $name:"
      tail -n 60 "$log"
      return 1
    fi
    grep -aE 'stat::number_of_executed_units' "$log" | sed "s/^/$name: /" || true
  }
  step "fuzz runs"
  names=()
  for f in build-fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] && names+=("$(basename "$f")")
  done
  [ ${#names[@]} -gt 0 ] || { echo "no fuzz target was built"; exit 1; }
  fuzz_seconds=${SARLO_FUZZ_SECONDS:-$((fuzz_total * jobs / ${#names[@]}))}
  [ "$fuzz_seconds" -ge 20 ] || fuzz_seconds=20
  echo "fuzzing ${#names[@]} targets for ${fuzz_seconds}s each, $jobs at a time"
  run_pool fuzz_one "${names[@]}" || exit 1
fi

# Thread-heavy test programs once more under ThreadSanitizer. The window tests run with the reports
# from inside Qt's uninstrumented libraries suppressed (tests/tsan-qt.supp) and without the GLib loop.
step "build TSan"
tsan_tests=(test_messages test_protocols test_core test_agps test_ui test_app test_viewers test_recording test_datafiles test_replay test_converters test_commands)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_TSAN=ON -DSARLO_WERROR=ON \
  -DSARLO_GUI=ON "${fast_build[@]}" >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
step "TSan runs"
tsan_one() { # test program: runs it under ThreadSanitizer, prints its verdict, non-zero on a report
  local t=$1 rc=0
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan-qt.supp" QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1 \
    limited "$program_limit" "build-tsan/tests/$t" --gtest_brief=1 >"build-tsan/$t.log" 2>&1 || rc=$?
  if [ $rc -eq 0 ] && ! has_report "build-tsan/$t.log"; then
    echo "tsan: $t clean"
  elif [ $rc -eq 124 ]; then
    echo "TSAN FAILURE in $t: not done after $program_limit s, ended; its last lines:"
    tail -n 20 "build-tsan/$t.log"
    return 1
  else
    echo "TSAN FAILURE in $t:"
    tail -n 80 "build-tsan/$t.log"
    return 1
  fi
}
run_pool tsan_one "${tsan_tests[@]}" || exit 1

# The decode rate against gpsdecode (installed above): printed, not judged, as machines differ.
step "decode comparison"
limited "$program_limit" bash scripts/compare-gpsdecode.sh || echo "the decode-rate comparison did not run"

# Twice as many test shards as cores side by side: many tests wait on timers, dialogs and child
# programs for part of their time. A failing shard prints only its failed tests. Locals are given
# their own heap frames, so that a callback still holding one after its function returned is
# reported (detect_stack_use_after_return) instead of writing into whatever uses the stack next.
step "ctest"
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout "$program_limit" -j "$((jobs * 2))")
