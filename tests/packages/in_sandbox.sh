#!/usr/bin/env bash
# Inside the sandbox: the agent directory is an empty private tree, and dpkg
# works on the private database copy given. Installs the stand-in and the
# tools, runs the tools, then removes and purges both.
#   in_sandbox.sh <admin dir> <agent dir> <stand-in .deb> <tools .deb>
set -euo pipefail
admin=$1 agent=$2 standin=$3 tools=$4
fail() { echo "packages (sandbox): $*" >&2; exit 1; }
# No triggers: the copy may hold triggers pending for the host's packages,
# whose scripts must not run here; these two packages activate none.
pkg() { dpkg --admindir="$admin" --log=/dev/null --no-triggers "$@"; }
query() { dpkg-query --admindir="$admin" "$@"; }

# Only the sandbox's own stand-ins of the power commands (standin/bin) are there.
left=$(ls -A "$agent" | grep -vx standin || true)
[ -z "$left" ] || fail "the agent tree is not empty: $left"
pkg -i "$standin" "$tools" >/dev/null
for p in sorvane-hw-standin sorvane-hw-tools; do
  [ "$(query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p not installed"
done
grep -qx "$agent/bin/sovrelease" <<<"$(query -L sorvane-hw-tools)" || fail "sovrelease not in the tools' list"

# The stand-in seeded the tree; the installed tools run against it.
out=$("$agent/bin/sovrelease")
[ "$out" = "SORVANE/HostWarden Version 3.9" ] || fail "sovrelease printed '$out'"
status=0
out=$("$agent/bin/sovprodreg" -l) || status=$?
[ "$status" = 0 ] && [ "$out" = " There is no product installed" ] || fail "sovprodreg -l: $status '$out'"
grep -q "print the version of the installed HostWarden agent" <<<"$(mandoc -T ascii "$agent/man/man8/sovrelease.8")" \
  || fail "installed manual page"

# Removing the tools leaves the agent; removing the stand-in leaves its
# state until the purge.
pkg -r sorvane-hw-tools >/dev/null
[ ! -e "$agent/bin/sovrelease" ] && [ ! -e "$agent/man/man8/sovrelease.8" ] || fail "tools left behind"
[ -e "$agent/lib/libhostbase.so" ] || fail "the tools' removal took the stand-in"
pkg -r sorvane-hw-standin >/dev/null
[ ! -e "$agent/lib/libhostbase.so" ] && [ ! -e "$agent/bin/SOVcoresrv" ] || fail "stand-in left behind"
[ -e "$agent/registry" ] || fail "a removal (not a purge) took the agent's state"
pkg --purge sorvane-hw-standin sorvane-hw-tools >/dev/null
for p in sorvane-hw-standin sorvane-hw-tools; do
  st=$(query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ -z "$st" ] || [ "$st" = "unknown ok not-installed" ] || fail "$p still '$st'"
done
