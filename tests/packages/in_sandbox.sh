#!/usr/bin/env bash
# Inside the sandbox: the agent directory is an empty private tree, /etc is a
# private overlay, and dpkg works on the private database copy given. /usr
# (and so /lib, a link into it) gets a private overlay here too, so that the
# packages' files outside the agent directory never reach the host's.
# Installs the stand-in and the tools, uses them as an administrator would
# after reading README (the core service started as its systemd unit starts
# it, the console opened from PATH, a manual page, raidsvcsetup twice), then
# removes and purges both.
# The web console's page is installed beside them (its bridge is the host's,
# known to the database copy) and purged first.
#   in_sandbox.sh <admin dir> <agent dir> <stand-in .deb> <tools .deb> <private dir> <console check> <cockpit .deb>
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/unit_core.sh"
admin=$1 agent=$2 standin=$3 tools=$4 private=$5 console_check=$6 cockpit=$7
fail() { echo "packages (sandbox): $*" >&2; exit 1; }
# No triggers: the copy may hold triggers pending for the host's packages,
# whose scripts must not run here; these two packages activate none.
pkg() { dpkg --admindir="$admin" --log=/dev/null --no-triggers "$@"; }
query() { dpkg-query --admindir="$admin" "$@"; }

mount -t tmpfs -o mode=0755 sov-pkg-private "$private"
mkdir -p "$private/usr.upper" "$private/usr.work"
mount -t overlay sov-pkg-usr -o "lowerdir=/usr,upperdir=$private/usr.upper,workdir=$private/usr.work" /usr
# The host's service manager is out of reach here (scripts/sandbox masks
# it): the maintainer scripts must see no systemd and leave it alone.
[ ! -d /run/systemd/system ] || fail "systemd is visible in the sandbox"
case ":$PATH:" in *:/usr/sbin:*) ;; *) PATH=$PATH:/usr/sbin ;; esac

# Only the sandbox's own stand-ins of the power commands (standin/bin) are there.
left=$(ls -A "$agent" | grep -vx standin || true)
[ -z "$left" ] || fail "the agent tree is not empty: $left"
pkg -i "$standin" "$tools" >/dev/null
for p in sorvane-hw-standin sorvane-hw-tools; do
  [ "$(query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p not installed"
done
grep -qx "$agent/bin/sovrelease" <<<"$(query -L sorvane-hw-tools)" || fail "sovrelease not in the tools' list"

# The page, where Cockpit looks for packages, names the installed sovmonctl
# and is listed among the host's tools.
pkg -i "$cockpit" >/dev/null
[ "$(query -W -f='${Status}' sorvane-hw-cockpit)" = "install ok installed" ] || fail "sorvane-hw-cockpit not installed"
page=/usr/share/cockpit/sorvane-hw
python3 -c 'import json,sys; m=json.load(open(sys.argv[1])); assert m["tools"]["index"]["label"] == "Monitoring settings", m' \
  "$page/manifest.json" || fail "the page's manifest"
ctl=$(sed -n 's/^export const sovmonctl = "\(.*\)";$/\1/p' "$page/config.js")
[ "$ctl" = "$agent/bin/sovmonctl" ] && [ -x "$ctl" ] || fail "the page runs '$ctl'"
pkg --purge sorvane-hw-cockpit >/dev/null
[ ! -e "$page" ] && [ ! -e /usr/share/doc/sorvane-hw-cockpit ] || fail "the page's purge left files"
[ -x "$agent/bin/sovmonctl" ] || fail "the page's purge took the tools"
[ -z "$(ls -A /etc/systemd/system 2>/dev/null | grep -i sovcoresrv || true)" ] \
  && [ ! -e /etc/systemd/system/multi-user.target.wants/SOVcoresrv.service ] \
  || fail "the maintainer scripts enabled the unit without systemd"

# The programs are on PATH, their pages where man finds them.
[ "$(command -v sovprodreg)" = /usr/sbin/sovprodreg ] || fail "sovprodreg is not on PATH: $(command -v sovprodreg || true)"
status=0
out=$(sovprodreg --help) || status=$?
[ "$status" = 0 ] && [ "${out%%$'\n'*}" = "Usage: sovprodreg {-l|-ll|-i inffile|-u inffile|-r PP|-c[c]}" ] \
  || fail "sovprodreg --help: $status '$out'"
page=$(MANPAGER=cat MANWIDTH=80 man sovprodreg 2>&1) || fail "man sovprodreg: $page"
grep -q "link add-on products with the HostWarden agent" <<<"$page" || fail "man sovprodreg showed: $page"
page=$(man -P cat 8 sovrelease 2>&1) || fail "man 8 sovrelease: $page"
grep -q "print the version of the installed HostWarden agent" <<<"$page" || fail "man 8 sovrelease showed: $page"

# The stand-in seeded the tree; the installed tools run against it.
out=$(sovrelease)
[ "$out" = "SORVANE/HostWarden Version 3.9" ] || fail "sovrelease printed '$out'"
status=0
out=$(sovprodreg -l) || status=$?
[ "$status" = 0 ] && [ "$out" = " There is no product installed" ] || fail "sovprodreg -l: $status '$out'"

# The core service, started the way its unit starts it: the unit's own
# command line, in the foreground (Type=simple).
unit=/lib/systemd/system/SOVcoresrv.service
[ -f "$unit" ] || fail "no unit $unit"
grep -qx 'Type=simple' "$unit" || fail "the unit is not Type=simple"
grep -qx 'WantedBy=multi-user.target' "$unit" || fail "the unit is not wanted at boot"
start_unit_core "$unit" "$agent" || fail "the unit's command"
# The unit as systemd reads it, installed beside its program and its page:
# nothing to report (an unknown setting, a missing program or a
# Documentation= page man does not find all are), and confined as a system
# daemon is: an exposure of 5 or below.
out=$(systemd-analyze verify "$unit" 2>&1) && [ -z "$out" ] || fail "systemd-analyze verify: $out"
out=$(systemd-analyze security --offline=yes --no-pager "$unit" 2>&1) || fail "systemd-analyze security: $out"
score=$(sed -n 's/^→ Overall exposure level for SOVcoresrv.service: \([0-9.]*\) .*/\1/p' <<<"$out")
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 5) }' || fail "the unit's exposure: $out"
grep -qx 'Documentation=man:SOVcoresrv(8)' "$unit" || fail "the unit's Documentation= is not SOVcoresrv(8)"
page=$(man -P cat 8 SOVcoresrv 2>&1) || fail "man 8 SOVcoresrv: $page"
grep -q "core service of the stand-in HostWarden agent" <<<"$page" || fail "man 8 SOVcoresrv showed: $page"

# The console opens from PATH, shows its menu and closes.
"$console_check" SOVmonsetup >"$private/console.log" 2>&1 || { cat "$private/console.log" >&2; fail "the console"; }
# The command line from PATH reads the settings the console shows.
status=0
out=$(sovmonctl show lan) || status=$?
[ "$status" = 0 ] && grep -q '^  lan.interval  ' <<<"$out" || fail "sovmonctl show lan: $status '$out'"

# The service ends on the signal systemd stops it with.
kill -TERM "$core"
status=0
wait "$core" || status=$?
trap - EXIT
[ "$status" = 0 ] || fail "the service ended with status $status on SIGTERM"
[ ! -e "$agent/run/SOVcoresrv.pid" ] || fail "the service left its process id"

# raidsvcsetup twice: the second run keeps a tuned value and is no failure.
raidsvcsetup -install || fail "raidsvcsetup -install: status $?"
sed -i 's/^Cycle=60$/Cycle=600/' "$agent/data/sovraidmon.inf"
raidsvcsetup -install || fail "a second raidsvcsetup -install: status $?"
grep -qx 'Cycle=600' "$agent/data/sovraidmon.inf" || fail "the tuned Cycle was reset: $(grep Cycle "$agent/data/sovraidmon.inf")"
for level in 2 3 4 5; do
  [ "$(readlink /etc/rc.d/rc$level.d/S*SOVraidmon)" = /etc/rc.d/init.d/SOVraidmon ] || fail "start link of run level $level"
done
raidsvcsetup -remove || fail "raidsvcsetup -remove: status $?"

# Removing the tools leaves the agent; removing the stand-in leaves its
# state until the purge.
pkg -r sorvane-hw-tools >/dev/null
[ ! -e "$agent/bin/sovrelease" ] && [ ! -e /usr/sbin/sovrelease ] && [ ! -L /usr/sbin/sovrelease ] \
  && [ ! -e /usr/share/man/man8/sovrelease.8.gz ] || fail "tools left behind"
[ -e "$agent/lib/libhostbase.so" ] || fail "the tools' removal took the stand-in"
pkg -r sorvane-hw-standin >/dev/null
[ ! -e "$agent/lib/libhostbase.so" ] && [ ! -e "$agent/bin/SOVcoresrv" ] && [ ! -e "$unit" ] || fail "stand-in left behind"
[ -e "$agent/registry" ] || fail "a removal (not a purge) took the agent's state"
pkg --purge sorvane-hw-standin sorvane-hw-tools >/dev/null
for p in sorvane-hw-standin sorvane-hw-tools; do
  st=$(query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ -z "$st" ] || [ "$st" = "unknown ok not-installed" ] || fail "$p still '$st'"
done
[ ! -e /usr/share/doc/sorvane-hw-tools ] && [ ! -e /usr/share/doc/sorvane-hw-standin ] || fail "documents left behind"
