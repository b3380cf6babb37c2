#!/usr/bin/env bash
# Runs the 4K decoder on this host against the stand-ins: a fresh root in
# run-4k-root/, a 3840x2160 NDI test source, the source finder, the camera
# model on the serial port and lumo_4k_dec_app. Ctrl-C stops everything in
# order; started in the background, stop it with SIGTERM:
# kill "$(cat run-4k-root/run.pid)". Either stop ends it with status 0; a
# program that ends on its own stops the run with status 1. Logs are in
# run-4k-root/var/log/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh run
source scripts/run-lib.sh
refuse_second_start "$top/run-4k-root"
build_programs
prepare_root "$top/run-4k-root"
echo $$ >"$root/run.pid"
stop_on_request

# The first run makes the 3840x2160 clip with ffmpeg; later runs take it from
# the build's cache.
printf '3840x2160 30000/1001' >"$root/tmp/uhd-format"
run_bg source "$build/standins/ndi/test-source/ndi-test-source" --name "STUDIO (UHD Camera)" \
  --video 3840x2160 --rate 30000/1001 --clip-frames 30 --video-control "$root/tmp/uhd-format" \
  --tally '<ndi_tally_echo on_program="true" on_preview="false"/>'
wait_for_line "$log/source.log" "^ready " 120
"$build/finder/quillon-source-find-app" -rs >"$log/finder.log" 2>&1
printf 'STUDIO (UHD Camera)' >"$root/etc/quillon-source1-name"
printf 'None' >"$root/etc/quillon-fo-source-name"

# The serial port's camera module: a loop-back plug, so the LED shows the
# loop-back pattern until the mode changes (write "camera" or "silent" into
# var/camera/mode).
run_bg visca-camera "$build/standins/camera/visca-camera" loopback
wait_for_line "$log/visca-camera.log" "on $root/dev/ttyPS1"

# The HDMI output settings (written by no program of the system): still
# splash, LED mode off so the tally colour shows, RGB output.
printf '{"ajin":"50","ajout":"75","ajoutsel":"ajoutseld","ss":"delfbd","glmode":"0","cs":"rgb"}' \
  >"$root/etc/quillon-vd-hdmi1-settings.json"
cp "$build/share/splash/black.encoded" "$build/share/splash/still.encoded" "$root/etc/"
write_firmware_identity
# The 4K board's clock wiring: main_clock_sel picks the clock family.
mkdir -p "$root/dev/i2c-sim"
printf 'main-clock-sel 1 0x6a\n' >>"$root/dev/i2c-sim/control"
run_bg lumo_4k_dec_app "$build/lumo/lumo_4k_dec_app"
decoder_pid=${pids[-1]}
# The programmable logic of the 4K board: its output's picture lands in
# $root/var/logic/ (standins/logic/README.md).
run_bg logic-model "$build/standins/logic/logic-model" --board 4k

cat <<MSG
Running the 4K decoder on the stand-ins, root $root
  NDI test source:  "STUDIO (UHD Camera)" (2160p29.97); switch its format with
                    echo "1920x1080 30/1" > $root/tmp/uhd-format
  logs:             $log/*.log (decoder: lumo_4k_dec_app.log)
  output:           transmitter registers $root/dev/i2c-sim/bus1-0x39.regs,
                    timing generator at 0x43CA0000 in $root/dev/mem
  output picture:   $root/var/logic/output1.png, rewritten every second (or open
                    $root/var/logic/outputs.html in a browser)
  LED:              PWM block writes at 0x43cc0000 in $root/dev/mem.trace
  dashboard:        $root/tmp/quillon-dashboard-pipe (last message), $root/etc/quillon-dec-src1-status.json
  audio played:     $root/var/alsa/qlndecodeplay.raw
  capture request:  touch $root/tmp/quillon-dec-cap
  camera model:     on the serial port $root/dev/ttyPS1 (log: visca-camera.log); its mode in
                    $root/var/camera/mode (write camera or silent to switch), each frame
                    it received in $root/var/camera/frames
A program that ends stops the run (which one, and its log, is said here).
Press Ctrl-C to stop (started in the background: kill $$).
MSG
watch_programs || exit 1
