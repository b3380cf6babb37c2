# Sourced by scripts/run.sh (uses its top, build, root, update_port and run_bg): the units
# behind the update and reboot pages. The stand-in systemctl runs the update
# runner for "start QuillonUpdateRunner" and records a reboot request for
# "start QuillonRebootRequest"; the update page's progress comes through the
# websocket relay on $update_port (6789).
mkdir -p "$root/var/standin"
ln -sf "$top/standins/system/update-runner-unit" "$root/var/standin/systemctl.run.QuillonUpdateRunner"
ln -sf "$top/standins/system/reboot-request-unit" "$root/var/standin/systemctl.run.QuillonRebootRequest"
export QUILLON_UPDATE_RUNNER_APP=$build/standins/system/quillon-update-runner
export QUILLON_UPDATE_STEP_MS=1000
run_bg ws-relay-update "$build/standins/status/ws-relay" --port "$update_port" \
  --fifo "$root/tmp/quillon-update-progress-pipe"
echo "Update runner and reboot unit stand-ins: installed packages in $root/var/update/installed," \
  "reboot requests in $root/var/reboot/requests"
