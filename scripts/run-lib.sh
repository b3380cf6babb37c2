# Sourced by the run commands: the host build, a fresh root with the stand-ins'
# environment, and starting and stopping the programs in the background.
# Needs $top; sets $build, $root, $log and the stand-ins' variables.

# Builds the programs (no tests) into build/host.
build_programs() {
  build=build/host
  cmake -S . -B "$build" -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)"
}

# Makes the root $1 anew (its folders, the simulated physical memory) and
# points the stand-ins at it. Extra arguments are folders to create in it.
prepare_root() {  # root, folder...
  root=$1
  shift
  rm -rf "$root"
  mkdir -p "$root"/{etc,tmp,dev,var/log}
  local dir
  for dir in "$@"; do mkdir -p "$root/$dir"; done
  truncate -s $((0x44000000)) "$root/dev/mem"
  export QUILLON_ROOT=$root
  export PATH=$top/platform/bin:$PATH
  export NDI_STANDIN_LOG=$root/var/log/ndi-calls.log
  # The board's playback cards, kept as files under $root/var/alsa.
  export ALSA_CONFIG_PATH=$top/$build/platform/alsa/asound.conf
  log=$root/var/log
}

pids=()
decoder_pid=
# Stops what run_bg started: the decoder ($decoder_pid) in order on SIGINT,
# which is the only signal it stops in order on, the others on SIGTERM, which
# a start in the background (SIGINT ignored) leaves working. Kills what still
# runs after 20 s.
stop_all() {
  trap - INT TERM EXIT
  local p alive=()
  for p in "${pids[@]}"; do
    if [ "$p" = "$decoder_pid" ]; then kill -INT "$p"; else kill -TERM "$p"; fi 2>/dev/null || true
  done
  for _ in $(seq 1 100); do
    alive=()
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive+=("$p"); done
    ((${#alive[@]})) || break
    sleep 0.2
  done
  if ((${#alive[@]})); then
    echo "still running after 20 s, killed: ${alive[*]}" >&2
    kill -KILL "${alive[@]}" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
}

run_bg() {  # name, command...
  local name=$1
  shift
  "$@" >"$log/$name.log" 2>&1 &
  pids+=($!)
}

# Waits up to $3 seconds (default 60) for a line matching $2 in the file $1.
wait_for_line() {  # file, text, [seconds]
  local tries=$((${3:-60} * 5))
  for _ in $(seq 1 "$tries"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "timed out waiting for '$2' in $1" >&2
  return 1
}
