#!/usr/bin/env bash
# Runs the system on this host against the stand-ins: a fresh root in run-root/,
# two NDI test sources, the source finder, the dual-output decoder and the web
# UI. Ctrl-C stops everything in order. Logs are in run-root/var/log/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
build=build/host
cmake -S . -B "$build" -G Ninja -DQUILLON_PLATFORM=host -DQUILLON_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

root=$top/run-root
rm -rf "$root"
mkdir -p "$root"/{etc/network,etc/dhcp,tmp,dev,bin,var/log}
truncate -s $((0x44000000)) "$root/dev/mem"
export QUILLON_ROOT=$root
export PATH=$top/platform/bin:$PATH
export NDI_STANDIN_LOG=$root/var/log/ndi-calls.log
# The board's playback cards, kept as files under $root/var/alsa.
export ALSA_CONFIG_PATH=$top/$build/platform/alsa/asound.conf
log=$root/var/log

pids=()
stop_all() {
  trap - INT TERM EXIT
  # The decoder stops in order on SIGINT only.
  for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_all INT TERM EXIT

run_bg() {  # name, command...
  local name=$1
  shift
  "$@" >"$log/$name.log" 2>&1 &
  pids+=($!)
}

wait_for_line() {  # file, text
  for _ in $(seq 1 300); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "timed out waiting for '$2' in $1" >&2
  return 1
}

source_bin=$build/platform/ndi/test-source/ndi-test-source
run_bg source1 "$source_bin" --name "STUDIO (Camera 1)" --video 1920x1080 --rate 30000/1000 \
  --tally '<ndi_tally_echo on_program="true" on_preview="false"/>'
run_bg source2 "$source_bin" --name "STUDIO (Camera 2)" --video 1280x720 --rate 60000/1001 --fourcc SHQ0
wait_for_line "$log/source1.log" "^ready "
wait_for_line "$log/source2.log" "^ready "

# The finder writes the source list from which the decoders resolve addresses.
"$build/finder/quillon-source-find-app" -rs >"$log/finder.log" 2>&1
printf 'STUDIO (Camera 1)' >"$root/etc/quillon-source1-name"
printf 'STUDIO (Camera 2)' >"$root/etc/quillon-source2-name"
printf 'None' >"$root/etc/quillon-source1-name-decfailover"
printf 'None' >"$root/etc/quillon-source2-name-decfailover"

# Board start-up: the audio codec is programmed once (bus 0 log and register
# state in dev/i2c-sim/) and the reset button's state is recorded.
"$build/tools/aic3104-setup" >"$log/aic3104-setup.log" 2>&1 || echo "aic3104-setup failed, see $log/aic3104-setup.log" >&2
"$build/tools/button-reg-dump" >"$log/button-reg-dump.log" 2>&1 || true

# The on-screen text shows the firmware version and the host name
# (text-memory-png draws it, docs/host.md).
printf 'quillon-decoder\n' >"$root/etc/hostname"
printf '1.0.0-host\n' >"$root/etc/quillon-firmware-version"
# Splash frames are installed with the firmware on the board; here the build makes them.
cp "$build/share/splash/black.encoded" "$build/share/splash/still.encoded" "$root/etc/"
run_bg vandor-decode-app "$build/dual/app/vandor-decode-app"

# The web UI: the installation's default password, and stand-in answers for
# the network queries it runs on every page (interface "lo" of this host).
webui_password=${QUILLON_WEBUI_PASSWORD:-quillon-demo}
webui_dir=$top/cmd/quillon-web-ui
printf '%s\n' "$webui_password" | "$top/$build/cmd/quillon-web-ui/quillon-web-ui-hash" \
  >"$root/etc/quillon-default-passwd"
ln -sf "$top/platform/bin/standin" "$root/bin/ip-for-iface"
mkdir -p "$root/var/standin"
printf '127.0.0.1\n' >"$root/var/standin/ip-for-iface.out"
printf '1.2.3.4 via 127.0.0.1 dev lo src 127.0.0.1\n' >"$root/var/standin/ip.out"
printf '127.0.0.1\tquillon-decoder.local\n' >"$root/var/standin/avahi-resolve-address.out"
printf 'active\n' >"$root/var/standin/systemctl.out.QuillonRunner"
# The outputs page's source search: the finder unit's stand-in runs the finder
# with the page's word. The video page's choices come with the firmware.
ln -sf "$top/platform/units/source-finder-unit" "$root/var/standin/systemctl.run.QuillonRestartSourceFinder"
export QUILLON_FINDER_APP=$top/$build/finder/quillon-source-find-app
printf '%s' '{"Format":{"1080p":{"Rate":{"30":"-f 1080p30","60":"-f 1080p60"}},"720p":{"Rate":{"60":"-f 720p60"}}}}' \
  >"$root/etc/quillon-video-config.json"
printf '%s' '{"Audio":["-a hdmi","-a analog"],"Delay":"-d 0"}' >"$root/etc/quillon-video-config-static.json"
source "$top/scripts/run-update-services.sh"
(cd "$webui_dir/data" && exec "$top/$build/cmd/quillon-web-ui/quillon-web-ui" -port 8080 -iface lo \
  -logtostderr) >"$log/quillon-web-ui.log" 2>&1 &
pids+=($!)
wait_for_line "$log/quillon-web-ui.log" "Starting Quillon WebUI"

cat <<MSG
Running on the stand-ins, root $root
  NDI test sources: "STUDIO (Camera 1)" (1080p30) and "STUDIO (Camera 2)" (720p59.94)
  logs:             $log/*.log (decoder: vandor-decode-app.log; NDI calls: ndi-calls.log)
  source names:     $root/etc/quillon-source1-name and -source2-name (write another name to switch)
  audio played:     $root/var/alsa/qlndecodeplay.raw and qlndecode2play.raw (NDI audio on)
  decoder memory:   $root/dev/mem (register block of decoder 1 at 0x43CB0000, of decoder 2 at 0x43C30000)
  audio codec:      $root/dev/i2c-sim/bus0-0x18.regs, programmed by aic3104-setup (bus log: bus0.log)
  reset button:     word at 0x41000000 in dev/mem, copied to $root/etc/button_reg_file by button-reg-dump
  web UI:           http://localhost:8080 - log in with the password "$webui_password"
                    (Outputs: choose each output's source; Video: parameters in $root/etc/quillon-params)
                    (set another with QUILLON_WEBUI_PASSWORD; commands it runs: $root/var/standin/*.calls)
Press Ctrl-C to stop.
MSG
wait
