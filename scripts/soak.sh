#!/usr/bin/env bash
# The soak run: the dual-output decoder on test sources that change format and
# rate, go away and come back and are switched under it, while browsers hammer
# the web UI; fails when a steady source loses a frame or when either program's
# memory or descriptors grow. After a warm-up of about two minutes it runs for
# SECONDS (30 when left out; QUILLON_SOAK_SECONDS also sets it):
#
#   bash scripts/soak.sh [SECONDS]
#
# Built without sanitizers, so that resident memory means what it says (the
# sanitizer run of scripts/test.sh finds leaks at exit); the build is
# build/soak. It is run by hand: scripts/test.sh does not call it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-${QUILLON_SOAK_SECONDS:-30}}
if ! [[ $seconds =~ ^[0-9]{1,6}$ ]] || ((10#$seconds < 1)); then
  echo "usage: bash scripts/soak.sh [SECONDS]  (a whole number of seconds, at least 1)" >&2
  exit 2
fi
bash scripts/install-deps.sh

echo "== soak run, ${seconds} s after the warm-up"
build=build/soak
cmake -S . -B "$build" -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target soak_tests
# Beyond the warm-up and the end, each cycle may wait minutes for a loaded
# machine to settle.
QUILLON_SOAK_SECONDS=$((10#$seconds)) timeout --signal=INT --kill-after=30 $((10#$seconds + 1200)) \
  "$build/tests/soak/soak_tests"
