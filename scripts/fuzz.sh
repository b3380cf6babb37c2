#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, into build/fuzz, and runs each for a fixed time
# on top of its seed corpus, several at once. A crash, a sanitizer report, a
# hang or a broken property fails the run; the input that did it is kept.
#
#   bash scripts/fuzz.sh [target...]     all targets, or only those named
#
#   QUILLON_FUZZ_SECONDS    seconds per target (default 20)
#   QUILLON_FUZZ_JOBS       targets run at once (default: the number of cores)
#   QUILLON_FUZZ_ARTIFACTS  folder for the logs, the inputs found and any crash
#                           (default: a new temporary folder, removed when every
#                           target passed)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

seconds=${QUILLON_FUZZ_SECONDS:-20}
jobs=${QUILLON_FUZZ_JOBS:-$(nproc)}
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

echo "== fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer)"
# Light optimisation and line tables only: quicker to build, and enough for
# the stack of a report. Assertions stay on.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DQUILLON_FUZZ=ON -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build/fuzz --target "${targets[@]}" -j "$jobs"

keep=${QUILLON_FUZZ_ARTIFACTS:-}
# The targets write their files under a root of their own; memory is faster
# than a disk for the decoder memory they map.
scratch_parent=/dev/shm
[ -w "$scratch_parent" ] || scratch_parent=${TMPDIR:-/tmp}
work=${keep:-$(mktemp -d "$scratch_parent/quillon-fuzz-XXXXXX")}
mkdir -p "$work"

run_target() {
  local target=$1 dir=$work/$1
  mkdir -p "$dir/found" "$dir/root"
  # A target's tokens (fuzz/corpus/<target>.dict), when it has them.
  local dict=()
  [ -f "fuzz/corpus/$target.dict" ] && dict=("-dict=$top/fuzz/corpus/$target.dict")
  # New inputs go to found/, never into the committed seeds. Without length
  # control libFuzzer tries inputs up to -max_len at once, well past the
  # longest seed, so every reader's size limit is crossed within the run. An
  # input counts as a hang after 30 s: the largest form body (36 MiB through
  # the web UI's server) takes about 3 s on a free core, and a slow machine
  # must not make a hang of it.
  if TMPDIR=$dir/root ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=30 -max_len=8192 -len_control=0 \
      -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/" "${dict[@]}" \
      "$dir/found" "fuzz/corpus/$target" >"$dir/log" 2>&1; then
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$') inputs, passed"
  else
    echo "$target: FAILED, see $dir/log and the input $(ls "$dir"/crash-* "$dir"/timeout-* "$dir"/oom-* 2>/dev/null | head -n1)"
    return 1
  fi
}
export -f run_target
export work seconds top

echo "== running ${#targets[@]} targets for ${seconds} s each, $jobs at once"
if printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'; then
  [ -n "$keep" ] || rm -rf "$work"
  echo "== every fuzz target passed"
else
  echo "== a fuzz target failed; its log and input are in $work" >&2
  exit 1
fi
