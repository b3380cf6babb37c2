# Sourced by scripts/run.sh (uses its top, build, root and run_bg): the units
# behind the update and reboot pages. The stand-in systemctl starts the update
# runner for "start QuillonUpdateRunner" and records a reboot request for
# "start QuillonRebootRequest"; the update page's progress comes through the
# websocket relay on port 6789.
mkdir -p "$root/var/standin"
printf '%s\n' "$top/$build/platform/units/quillon-update-runner" --step-ms 1000 \
  >"$root/var/standin/systemctl.exec.start.QuillonUpdateRunner"
printf '%s\n' "$top/$build/platform/units/quillon-reboot-request" \
  >"$root/var/standin/systemctl.exec.start.QuillonRebootRequest"
run_bg ws-relay-update "$top/$build/platform/ws-relay/ws-relay" --port 6789 \
  --fifo "$root/tmp/quillon-update-progress-pipe"
echo "Update runner and reboot unit stand-ins: installed packages in $root/var/update/installed," \
  "reboot requests in $root/var/reboot/requests"
