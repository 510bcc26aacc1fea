# Sourced by the package tests (bash): starts the core service the way its
# systemd unit starts it -- the unit's ExecStart, in the foreground -- and
# waits until it has recorded its own process id. Sets core (the process id,
# for the caller to stop) and stop_core, trapped on EXIT.
#   start_unit_core <unit file> <agent dir>
start_unit_core() {
  local exec_line
  exec_line=$(sed -n 's/^ExecStart=//p' "$1")
  [ -n "$exec_line" ] || { echo "the unit has no ExecStart" >&2; return 1; }
  read -r -a exec_argv <<<"$exec_line"
  "${exec_argv[@]}" </dev/null >/dev/null 2>&1 &
  core=$!
  trap stop_core EXIT
  for _ in $(seq 1 1000); do
    [ "$(cat "$2/run/SOVcoresrv.pid" 2>/dev/null)" = "$core" ] && return 0
    kill -0 "$core" 2>/dev/null || { echo "the unit's command ended: $exec_line" >&2; return 1; }
    sleep 0.01
  done
  echo "the unit's command did not start the service" >&2
  return 1
}
stop_core() { kill "$core" 2>/dev/null || true; wait "$core" 2>/dev/null || true; }
