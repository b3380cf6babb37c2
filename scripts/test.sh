#!/usr/bin/env bash
# Installs what is missing and runs every stage of CI in turn, each printing its
# own time: the run command's build, every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, the fuzz
# targets for a short time, and the armhf builds (the board flavour's compile
# check among them) with the architecture's tests under emulation (docs/host.md
# lists the stages).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
# The sanitizer build: light optimisation (the tests run several times faster
# than at -O0) and line tables only, enough for a report's stack, at far less
# compile and link time than full debug information. Assertions stay on.
san_flags="-O1 -g1"
# The test programs' own sources at -O0: their test macros take half the time
# to compile, and the tests spend their time in the code under test.
test_code_flags=-O0
# The CI builds compile each target's sources in batches (CMAKE_UNITY_BUILD):
# a batch reads the test framework's and the library's headers once instead of
# once per file. The board build of the armhf stage compiles every file on its
# own, so a file that misses an include still fails CI.
# Most tests spend their time waiting on the programs they start, on sockets and
# on real-time windows, not on a core: four times as many run as there are
# cores (at two a core both cores of a two-core machine were idle half the
# time), but no more than 16, as many as an 8-core machine ran before.
export QUILLON_TEST_JOBS=$((4 * jobs < 16 ? 4 * jobs : 16))

timings=()
running=
# A stage that fails ends the run (set -e); say which.
trap 'status=$?; [ "$status" = 0 ] || [ -z "$running" ] || echo "== stage failed: $running" >&2' EXIT
# Runs stage $1 (the rest: its command) and prints how long it took.
stage() {  # name, command...
  local name=$1 start=$SECONDS
  shift
  echo "== stage: $name"
  running=$name
  "$@"
  running=
  timings+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
  echo "== stage done in $((SECONDS - start)) s: $name"
}

# What bash scripts/run.sh and scripts/run-4k.sh build, built the same way.
run_command_build() {
  unset QUILLON_RUN_BUILD  # this stage is the run command's own build
  source scripts/run-lib.sh
  build_programs
}

host_sanitizers() {
  cmake -S . -B build/host-san -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="$san_flags" -DCMAKE_CXX_FLAGS_DEBUG="$san_flags" -DQUILLON_TEST_CODE_FLAGS="$test_code_flags" \
    -DQUILLON_LINKER=mold -DCMAKE_UNITY_BUILD=ON
  cmake --build build/host-san -j "$jobs"
  # Every process a test starts reports into one folder. A case that misses a
  # real-time window while the machine is slow gets a second run; a sanitizer
  # report is never retried away, since every report stays in the folder.
  local reports=$top/build/host-san/sanitizer-reports status=0
  rm -rf "$reports"
  mkdir -p "$reports"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=$reports/asan \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan \
    ctest --test-dir build/host-san --output-on-failure -j "$QUILLON_TEST_JOBS" --timeout 300 \
    --repeat until-pass:2 || status=$?
  # A report file may hold only the suppressions' counts.
  local found
  found=$(grep -l -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$reports"/* 2>/dev/null || true)
  if [ -n "$found" ]; then
    echo "== sanitizer reports"
    # shellcheck disable=SC2086
    cat $found
    status=1
  fi
  return "$status"
}

stage "packages" bash scripts/install-deps.sh
stage "formatting" bash scripts/check-format.sh
stage "run command's build" run_command_build
stage "host flavour with sanitizers, every test" host_sanitizers
stage "ThreadSanitizer, threaded tests" bash scripts/test-tsan.sh
stage "fuzz targets" bash scripts/fuzz.sh
stage "armhf builds (board compile check), architecture tests under emulation" bash scripts/test-armhf.sh

echo "== stage times"
printf '%s\n' "${timings[@]}"
echo "$((SECONDS)) s in all"
