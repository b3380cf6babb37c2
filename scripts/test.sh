#!/usr/bin/env bash
# Installs what is missing, builds both flavours and runs every test once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the threaded tests under
# ThreadSanitizer, the fuzz targets for a short time, and the armhf builds
# with the tests under emulation.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== board flavour (compile check)"
cmake -S . -B build/board -G Ninja -DQUILLON_PLATFORM=board -DQUILLON_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/board -j "$jobs"

echo "== host flavour with sanitizers"
cmake -S . -B build/host-san -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build/host-san -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/host-san --output-on-failure -j "$jobs" --timeout 300
bash scripts/test-tsan.sh
bash scripts/fuzz.sh
bash scripts/test-armhf.sh
