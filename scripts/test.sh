#!/usr/bin/env bash
# Builds everything with ASan+UBSan (warnings are errors), runs the fuzz targets for a bounded
# time, then every test. Non-zero exit on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh gpsbabel gpsd-clients
jobs=$(nproc)
# ccache (when present) shares objects between clones of the tree on this machine.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSARLO_ASAN=ON -DSARLO_WERROR=ON -DSARLO_BENCH=ON
cmake --build build-asan -j "$jobs"

# Fuzz targets: clang with libFuzzer, each for SARLO_FUZZ_SECONDS (default 60), in parallel.
fuzz_seconds=${SARLO_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_FUZZ=ON \
    -DSARLO_TESTS=OFF -DSARLO_GUI=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
  pids=()
  names=()
  for f in build-fuzz/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    seeds="tests/data/${name%%_*}"
    corpus=$(mktemp -d)
    log="build-fuzz/$name.log"
    echo "fuzzing $name for ${fuzz_seconds}s (seeds: $seeds)"
    "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$name-" "$corpus" "$seeds" >"$log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  fail=0
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "FUZZ FAILURE in ${names[$i]}:"
      tail -n 60 "build-fuzz/${names[$i]}.log"
      fail=1
    else
      grep -E 'stat::number_of_executed_units' "build-fuzz/${names[$i]}.log" | sed "s/^/${names[$i]}: /" || true
    fi
  done
  [ "$fail" -eq 0 ] || exit 1
fi

# Thread-heavy test programs once more under ThreadSanitizer.
tsan_tests=(test_messages test_protocols test_core test_agps test_ui test_replay)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARLO_TSAN=ON -DSARLO_WERROR=ON \
  -DSARLO_GUI=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=1" QT_QPA_PLATFORM=offscreen "build-tsan/tests/$t" --gtest_brief=1 >"build-tsan/$t.log" 2>&1 ||
    { echo "TSAN FAILURE in $t:"; tail -n 80 "build-tsan/$t.log"; exit 1; }
  echo "tsan: $t clean"
done

cd build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j "$jobs"
