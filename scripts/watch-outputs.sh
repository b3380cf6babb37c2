#!/usr/bin/env bash
# Shows that video flows while scripts/run.sh runs: once a second, for each
# output, the decoder's frame counter (the time code of the frame last handed
# to the decoder, which counts 0-254 and wraps) and the frames per second
# handed over since the line before. Another root: QUILLON_ROOT=<root>. Ctrl-C ends it.
set -euo pipefail
root=${QUILLON_ROOT:-$(cd "$(dirname "$0")/.." && pwd)/run-root}
mem=$root/dev/mem
[ -f "$mem" ] || { echo "no $mem: start scripts/run.sh first" >&2; exit 1; }

# Register block from byte 12: four buffer records of 36 bytes, each with its
# time code at byte 2, then the buffer written last (byte 156). Read in one go,
# so the buffer number and its record belong together.
counter() {  # register block base
  local bytes
  read -r -a bytes <<<"$(od -An -v -tu1 -w146 -j $(($1 + 12)) -N146 "$mem")"
  local at=$((36 * bytes[144] + 2))
  echo $((bytes[at] + 256 * bytes[at + 1]))
}

declare -A last
previous_us=
while :; do
  now_us=${EPOCHREALTIME/./}
  line=""
  for output in "1 0x43CB0000" "2 0x43C30000"; do
    read -r n base <<<"$output"
    now=$(counter "$base")
    rate=""
    if [ -n "$previous_us" ]; then
      frames=$(((now - ${last[$n]} + 255) % 255))
      rate=" $((frames * 1000000 / (now_us - previous_us))) frames/s"
    fi
    last[$n]=$now
    line+="output $n: frame $(printf '%3d' "$now")$(printf '%-14s' "$rate")"
  done
  previous_us=$now_us
  echo "$line"
  sleep 1
done
