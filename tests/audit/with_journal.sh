#!/usr/bin/env bash
# Runs a command beside a private systemd-journald: in a private mount
# namespace, tmpfs over /run (so /run/systemd/journal) and the journal
# directory, so what the command sends to the journal (and journalctl reads)
# is this journal's alone; the host's journal is never reached. Run it inside
# scripts/sandbox. The journal stops with the command, and by itself after a
# minute at most.
#   with_journal.sh command [args...]
set -euo pipefail
if [ "${SOV_IN_JOURNAL_NS:-}" != 1 ]; then
  SOV_IN_JOURNAL_NS=1 exec unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}" "$@"
fi
unset SOV_IN_JOURNAL_NS
# A private /run (where the journal's sockets and its runtime files go) and,
# when the system has one, a private persistent journal directory: nothing is
# made or written outside this namespace's own tmpfs.
mount -t tmpfs -o mode=0755 sov-journal-run /run
mkdir -p /run/systemd/journal
[ ! -d /var/log/journal ] || mount -t tmpfs -o mode=0755 sov-journal /var/log/journal
# The kernel's log is neither read nor written: a regular empty file stands
# for /dev/kmsg here.
: >/run/systemd/journal/kmsg
mount --bind /run/systemd/journal/kmsg /dev/kmsg
timeout 60 /lib/systemd/systemd-journald </dev/null >/dev/null 2>&1 &
journald=$!
trap 'kill "$journald" 2>/dev/null || true; wait "$journald" 2>/dev/null || true' EXIT
for _ in $(seq 1 500); do
  [ -S /run/systemd/journal/socket ] && break
  kill -0 "$journald" 2>/dev/null || { echo "with_journal: systemd-journald ended" >&2; exit 1; }
  sleep 0.01
done
[ -S /run/systemd/journal/socket ] || { echo "with_journal: no journal socket" >&2; exit 1; }
"$@"
