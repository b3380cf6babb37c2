#!/usr/bin/env bash
# ThreadSanitizer: builds the host flavour with -fsanitize=thread into
# build/host-tsan and runs the tests labelled "threads" (testing/README.md
# lists them and what is left out). Every process a test starts reports into
# one folder, so a race in a program under test fails the run even when the
# test itself passes. scripts/test.sh calls it; it runs on its own as well.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
test_jobs=${QUILLON_TEST_JOBS:-$jobs}
# Light optimisation (ThreadSanitizer's own advice, and the tests run faster)
# and line tables only, enough for a report's stack; the test programs' own
# sources at -O0, which halves their compile time.
flags="-O1 -g1"
build=build/host-tsan

echo "== host flavour with ThreadSanitizer, threaded tests"
cmake -S . -B "$build" -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_TSAN=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" -DQUILLON_TEST_CODE_FLAGS=-O0 \
  -DQUILLON_LINKER=mold -DCMAKE_UNITY_BUILD=ON
cmake --build "$build" -j "$jobs" --target threaded_tests

reports="$top/$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/report suppressions=$top/scripts/tsan.supp"
# This compiler's ThreadSanitizer expects the memory layout of at most 28 bits
# of mmap randomisation; newer kernels use more and it then dies at start
# ("unexpected memory mapping"). Without randomisation every layout fits.
# A case that misses a real-time window while the machine is slow gets a second
# run; a race is never retried away, since every report stays in the folder.
status=0
setarch "$(uname -m)" --addr-no-randomize \
  ctest --test-dir "$build" -L threads --output-on-failure -j "$test_jobs" --timeout 600 \
  --repeat until-pass:2 || status=$?

if compgen -G "$reports/report.*" >/dev/null; then
  echo "== ThreadSanitizer reports"
  cat "$reports"/report.*
  status=1
fi
exit "$status"
