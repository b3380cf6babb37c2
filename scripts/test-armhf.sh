#!/usr/bin/env bash
# The board's architecture, with every warning an error: builds the board
# flavour for armhf (Cortex-A9 with NEON), every program, which is CI's board
# compile check; then builds the host flavour's tests of code that differs by
# architecture (CTest label "arch": NEON copy, frame push, audio packing and
# compression, parsing sensitive to alignment, word size or char signedness)
# and what they run, and runs them under qemu-user. scripts/test.sh calls it; it
# runs on its own as well. The whole host flavour, every test under emulation,
# by hand:
#   QUILLON_ARMHF_TESTS=all bash scripts/test-armhf.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps-armhf.sh
jobs=$(nproc)
# Under the emulator the tests wait more than they compute: at one a core two
# cores were busy a third of the time. scripts/test.sh sets 4 x cores.
test_jobs=${QUILLON_TEST_JOBS:-$jobs}
# Only the test programs labelled arch and what they run are built: the board
# build below compiles every program for ARM already.
selection=(-L arch) targets=(--target arch_tests) what="the tests labelled arch"
[ "${QUILLON_ARMHF_TESTS:-}" != all ] || selection=() targets=() what="every test"
# Optimised as the board's builds (-O2, where GCC's flow warnings look
# deepest), without debug information, which costs a third of the compile time.
armhf=(-G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")

echo "== board flavour for armhf (compile check)"
cmake -S . -B build/armhf-board "${armhf[@]}" -DQUILLON_PLATFORM=board -DQUILLON_TESTS=OFF
cmake --build build/armhf-board -j "$jobs"

# UndefinedBehaviorSanitizer runs under the emulator (AddressSanitizer does not):
# misaligned loads, the fault 32-bit ARM is most likely to show, stop a test.
echo "== host flavour for armhf with UndefinedBehaviorSanitizer, $what under qemu-arm"
# The test programs' own sources at -O0, which halves their compile time.
cmake -S . -B build/armhf-host "${armhf[@]}" -DQUILLON_PLATFORM=host -DQUILLON_SANITIZE=ON \
  -DQUILLON_TEST_CODE_FLAGS=-O0 -DCMAKE_UNITY_BUILD=ON
cmake --build build/armhf-host -j "$jobs" "${targets[@]}"
# A case that misses a real-time window under the emulator gets one more run.
ctest --test-dir build/armhf-host "${selection[@]}" --output-on-failure -j "$test_jobs" --timeout 600 \
  --repeat until-pass:2
