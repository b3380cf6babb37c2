# Sourced by the run commands: the host build, a fresh root with the stand-ins'
# environment, and starting, watching and stopping the programs in the
# background. Needs $top; sets $build, $root, $log and the stand-ins' variables.

# Builds the programs (no tests) into build/host, optimised as the board's
# builds are (-O2) and without debug information, which would cost half as much
# compile time again for every start after a change. QUILLON_RUN_BUILD names a
# tree built already (the sanitizer build, say) to run instead: nothing is built.
build_programs() {
  if [ -n "${QUILLON_RUN_BUILD:-}" ]; then
    build=$(cd "$QUILLON_RUN_BUILD" && pwd)
    return
  fi
  build=$top/build/host
  cmake -S . -B "$build" -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON
  cmake --build "$build" -j "$(nproc)"
}

# Refuses a start while a run on the root $1 is going: a second start would wipe
# the root under the first.
refuse_second_start() {  # root
  local pid_file=$1/run.pid
  if [ -e "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    echo "already running (pid $(cat "$pid_file")); stop it first: kill $(cat "$pid_file")" >&2
    exit 1
  fi
}

# Refuses a start when one of the TCP ports is taken on any local address
# (127.0.0.1, [::1], any interface), saying by what; checked before the root is
# wiped, so that a refused start keeps the last run's logs.
require_free_ports() {  # port...
  local port listeners taken=0
  for port in "$@"; do
    listeners=$(ss -Hltnp "sport = :$port")
    [ -n "$listeners" ] || continue
    echo "port $port is in use; stop what listens on it first:" >&2
    printf '  %s\n' "$listeners" >&2
    taken=1
  done
  ((taken == 0)) || exit 1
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
  export PATH=$top/standins/system/bin:$PATH
  export NDI_STANDIN_LOG=$root/var/log/ndi-calls.log
  # The board's playback cards, kept as files under $root/var/alsa.
  export ALSA_CONFIG_PATH=$build/standins/sound/asound.conf
  # ... bounded, as a run goes on for hours: each card keeps the last 5 to 10
  # minutes of what it played (5 minutes of 24-bit stereo at 48 kHz a file).
  export QUILLON_PLAY_CARD_MAX_BYTES=$((300 * 48000 * 2 * 3))
  log=$root/var/log
}

# The on-screen text shows the firmware version and the host name, which the
# board's firmware installs (text-memory-png draws it, docs/host.md).
write_firmware_identity() {
  printf 'quillon-decoder\n' >"$root/etc/hostname"
  printf '1.0.0-host\n' >"$root/etc/quillon-firmware-version"
}

pids=()
names=()
decoder_pid=
# Stops what run_bg started: the decoder ($decoder_pid) in order on SIGINT,
# which is the only signal it stops in order on, the others on SIGTERM, which
# a start in the background (SIGINT ignored) leaves working. Kills what still
# runs after 20 s. A second Ctrl-C does not cut the stop short.
stop_all() {
  trap '' INT TERM
  trap - EXIT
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

stop_run() {
  stop_all
  rm -f "$root/run.pid"
}

# A stop the user asks for (Ctrl-C, or SIGINT or SIGTERM to the script) stops
# the run quietly with status 0. Ctrl-C reaches the programs too, and some end
# on it before the script's own stop; the signal is pending in the script from
# the moment it is sent, so this trap runs before the watcher could take such
# an end for a failure. Any other end of the script (a failed start, a program
# that ended) stops the programs as well.
stop_on_request() {
  trap 'stop_run; exit 0' INT TERM
  trap stop_run EXIT
}

run_bg() {  # name, command...
  local name=$1
  shift
  "$@" >"$log/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
}

# Waits while every program runs. When one ends, says which, how, and where
# its log is, and returns 1 for the caller to stop the others: a run with a
# program missing would show a system that is not there (a decoder gone leaves
# the outputs frozen), and starting it again would hide the fault its log shows.
watch_programs() {
  local ended status=0 i
  wait -n -p ended "${pids[@]}" || status=$?
  for i in "${!pids[@]}"; do
    [ "${pids[$i]}" = "$ended" ] || continue
    if ((status > 128)); then
      echo "${names[$i]} ended by signal $((status - 128)); its log: $log/${names[$i]}.log" >&2
    else
      echo "${names[$i]} ended with status $status; its log: $log/${names[$i]}.log" >&2
    fi
    tail -n 5 "$log/${names[$i]}.log" | sed 's/^/  /' >&2
  done
  echo "stopping the other programs (logs stay in $log)" >&2
  return 1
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
