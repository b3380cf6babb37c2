#!/usr/bin/env bash
# Runs the system on this host against the stand-ins: a fresh root in run-root/,
# two NDI test sources, the source finder, the dual-output decoder, the
# dashboard's status relay and the web UI. Ctrl-C stops everything in order;
# started in the background, stop it with SIGTERM: kill "$(cat run-root/run.pid)".
# Either stop ends it with status 0; a program that ends on its own stops the
# run with status 1. Logs are in run-root/var/log/. QUILLON_WEBUI_PORT chooses
# the web UI's port.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
webui_port=${QUILLON_WEBUI_PORT:-8080}
if ! [[ $webui_port =~ ^[0-9]{1,5}$ ]] || ((10#$webui_port < 1 || 10#$webui_port > 65535)); then
  echo "QUILLON_WEBUI_PORT must be a port number (1-65535), not '$webui_port'" >&2
  exit 1
fi
webui_port=$((10#$webui_port))
# The dashboard page takes its live status from this port.
status_port=6790
# The update page's progress comes through this one.
update_port=6789
root=$top/run-root
bash scripts/install-deps.sh run
source scripts/run-lib.sh
refuse_second_start "$root"
if ! (require_free_ports "$webui_port"); then
  echo "(or choose the web UI's port with QUILLON_WEBUI_PORT)" >&2
  exit 1
fi
require_free_ports "$status_port" "$update_port"
build_programs
prepare_root "$root" etc/network etc/dhcp bin
echo $$ >"$root/run.pid"
stop_on_request

port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Waits until a program started last answers on its port; stops the run with
# the end of its log when it ends first or never answers.
wait_for_port() {  # name, port
  local pid=${pids[-1]}
  for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$1 could not start on port $2; the end of $log/$1.log:" >&2
      tail -n 5 "$log/$1.log" >&2
      exit 1
    fi
    port_answers "$2" && return 0
    sleep 0.2
  done
  echo "$1 did not answer on port $2 within 60 s, see $log/$1.log" >&2
  exit 1
}

source_bin=$build/standins/ndi/test-source/ndi-test-source
run_bg source1 "$source_bin" --name "STUDIO (Camera 1)" --video 1920x1080 --rate 30000/1000 \
  --audio-tone 440 --tally '<ndi_tally_echo on_program="true" on_preview="false"/>'
run_bg source2 "$source_bin" --name "STUDIO (Camera 2)" --video 1280x720 --rate 60000/1001 --fourcc SHQ0 \
  --audio-tone 660
wait_for_line "$log/source1.log" "^ready "
wait_for_line "$log/source2.log" "^ready "

# The finder writes the source list from which the decoders resolve addresses.
"$build/finder/quillon-source-find-app" -rs >"$log/finder.log" 2>&1 ||
  { echo "the source finder failed, see $log/finder.log" >&2; exit 1; }
printf 'STUDIO (Camera 1)' >"$root/etc/quillon-source1-name"
printf 'STUDIO (Camera 2)' >"$root/etc/quillon-source2-name"
printf 'None' >"$root/etc/quillon-source1-name-decfailover"
printf 'None' >"$root/etc/quillon-source2-name-decfailover"
# Both outputs play their source's NDI audio (the settings the web UI's
# outputs page writes).
for n in 1 2; do
  printf '{"ColorSpace":"YUV","NDIAudio":"NDIAudioEn","ScreenSaverMode":"QuillonSS","TallyMode":"VideoMode"}\n' \
    >"$root/etc/quillon-dec$n-settings.json"
done

# Board start-up: the audio codec is programmed once (bus 0 log and register
# state in dev/i2c-sim/) and the reset button's state is recorded.
"$build/tools/aic3104-setup" >"$log/aic3104-setup.log" 2>&1 || echo "aic3104-setup failed, see $log/aic3104-setup.log" >&2
"$build/tools/button-reg-dump" >"$log/button-reg-dump.log" 2>&1 || true

write_firmware_identity
# Splash frames are installed with the firmware on the board; here the build makes them.
cp "$build/share/splash/black.encoded" "$build/share/splash/still.encoded" "$root/etc/"
# The dashboard's live status: the relay reads the decoder's messages from the
# FIFO and sends them to the page's websocket on port 6790.
run_bg ws-relay "$build/standins/status/ws-relay" --port "$status_port" \
  --fifo "$root/tmp/quillon-dashboard-pipe"
wait_for_port ws-relay "$status_port"
run_bg vandor-decode-app "$build/dual/app/vandor-decode-app"
decoder_pid=${pids[-1]}
# The programmable logic: each output takes, decodes and shows the frames its
# decoder announces; both outputs' pictures land in $root/var/logic/
# (standins/logic/README.md).
run_bg logic-model "$build/standins/logic/logic-model"

# The web UI: the installation's default password, and stand-in answers for
# the network queries it runs on every page (interface "lo" of this host).
webui_password=${QUILLON_WEBUI_PASSWORD:-quillon-demo}
webui_dir=$top/cmd/quillon-web-ui
printf '%s\n' "$webui_password" | "$build/cmd/quillon-web-ui/quillon-web-ui-hash" \
  >"$root/etc/quillon-default-passwd"
ln -sf "$top/standins/system/bin/standin" "$root/bin/ip-for-iface"
mkdir -p "$root/var/standin"
printf '127.0.0.1\n' >"$root/var/standin/ip-for-iface.out"
printf '1.2.3.4 via 127.0.0.1 dev lo src 127.0.0.1\n' >"$root/var/standin/ip.out"
printf '127.0.0.1\tquillon-decoder.local\n' >"$root/var/standin/avahi-resolve-address.out"
printf 'active\n' >"$root/var/standin/systemctl.out.QuillonRunner"
# The outputs page's source search: the finder unit's stand-in runs the finder
# with the page's word. The video page's choices come with the firmware.
ln -sf "$top/standins/system/source-finder-unit" "$root/var/standin/systemctl.run.QuillonRestartSourceFinder"
export QUILLON_FINDER_APP=$build/finder/quillon-source-find-app
printf '%s' '{"Format":{"1080p":{"Rate":{"30":"-f 1080p30","60":"-f 1080p60"}},"720p":{"Rate":{"60":"-f 720p60"}}}}' \
  >"$root/etc/quillon-video-config.json"
printf '%s' '{"Audio":["-a hdmi","-a analog"],"Delay":"-d 0"}' >"$root/etc/quillon-video-config-static.json"
source "$top/scripts/run-update-services.sh"
wait_for_port ws-relay-update "$update_port"
run_bg quillon-web-ui env -C "$webui_dir/data" "$build/cmd/quillon-web-ui/quillon-web-ui" \
  -port "$webui_port" -iface lo -logtostderr
wait_for_port quillon-web-ui "$webui_port"

cat <<MSG
Running on the stand-ins, root $root (pid $$)
  web UI:           http://localhost:$webui_port - log in with the password "$webui_password"
                    (Outputs: choose each output's source; Video: parameters in $root/etc/quillon-params)
                    (set another with QUILLON_WEBUI_PASSWORD; commands it runs: $root/var/standin/*.calls)
  NDI test sources: "STUDIO (Camera 1)" (1080p30, 440 Hz tone) and "STUDIO (Camera 2)" (720p59.94, 660 Hz)
  logs:             $log/*.log (decoder: vandor-decode-app.log; NDI calls: ndi-calls.log)
  source names:     $root/etc/quillon-source1-name and -source2-name (write another name to switch)
  video flowing:    bash $top/scripts/watch-outputs.sh (each output's frame counter, once a second)
  output pictures:  $root/var/logic/output1.png and output2.png, rewritten every second; open
                    $root/var/logic/outputs.html in a browser to watch both (counters: output1.json)
  audio played:     $root/var/alsa/qlndecodeplay.raw and qlndecode2play.raw (NDI audio on in
                    etc/quillon-dec1-settings.json and -dec2-; docs/host.md says how to listen)
  dashboard:        messages in the FIFO $root/tmp/quillon-dashboard-pipe, relayed by ws-relay
                    to the dashboard page on port $status_port
  status files:     $root/etc/quillon-dec1-status.json and quillon-dec2-status.json
  status LEDs:      colour words at 0x43C00018 (LED 1) and 0x43C00008 (LED 2), each write
                    logged with its time in $root/dev/mem.trace
  on-screen text:   QUILLON_ROOT=$root $build/standins/logic/text_memory/text-memory-png --decoder 1 text1.png
                    draws output 1's text memory (--decoder 2: output 2)
  decoder memory:   $root/dev/mem (register block of decoder 1 at 0x43CB0000, of decoder 2 at 0x43C30000)
  audio codec:      $root/dev/i2c-sim/bus0-0x18.regs, programmed by aic3104-setup (bus log: bus0.log)
  reset button:     word at 0x41000000 in dev/mem, copied to $root/etc/button_reg_file by button-reg-dump
A program that ends stops the run (which one, and its log, is said here).
Press Ctrl-C to stop (started in the background: kill $$).
MSG
watch_programs || exit 1
