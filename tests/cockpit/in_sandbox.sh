#!/usr/bin/env bash
# Inside the sandbox's mount namespace and a private network namespace:
# sets the tree up (RAID monitor, two file systems of known sizes and use,
# a community), starts cockpit-ws on loopback and runs the browser cases.
#   in_sandbox.sh <work dir> <agent dir> <data dir of the page> <source dir> <screenshot dir>
set -euo pipefail
work=$1 agent=$2 data=$3 src=$4 shots=$5
fail() { echo "cockpit browser (sandbox): $*" >&2; exit 1; }
ip link set lo up
[ "$(ip -o link show | grep -vc ': lo:')" = 0 ] || fail "the network namespace has more than loopback"

ctl=$agent/bin/sovmonctl
"$agent/bin/raidsvcsetup" -install >/dev/null
# Two file systems of known size and use: /srv (512 MiB, 200 MiB used) and
# /srv/b (1 GiB, 300 MiB used), private to this namespace.
mount -t tmpfs -o size=512m sov-cockpit-a /srv
mkdir /srv/b
mount -t tmpfs -o size=1g sov-cockpit-b /srv/b
fallocate -l 200M /srv/fill
fallocate -l 300M /srv/b/fill
printf '/srv\n/srv/b\n' >"$agent/standin/filesystems"
# The community, one the SNMP daemon's configuration offers.
printf 'rocommunity  sov-Comm-8251  default\n' >>"$agent/standin/snmpd.conf"
"$ctl" import - >/dev/null <<'JSON' || fail "the tree's settings were refused"
{"general": {"snmp.enable": true, "snmp.community": "sov-Comm-8251"},
 "filesystems": {"/srv.mode": "percent", "/srv.fatal_report_percent": 90, "/srv.warning_report_percent": 80,
                 "/srv/b.mode": "space", "/srv/b.fatal_report_space": 200, "/srv/b.fatal_reset_space": 300,
                 "/srv/b.warning_report_space": 400, "/srv/b.warning_reset_space": 500}}
JSON

port=9090
# cockpit-ws stops by itself after the longest the cases may take.
XDG_DATA_DIRS=$data:/usr/share timeout 300 /usr/lib/cockpit/cockpit-ws --no-tls --address 127.0.0.1 --port "$port" \
  --local-session=/usr/bin/cockpit-bridge >"$work/ws.log" 2>&1 &
ws=$!
trap 'kill "$ws" 2>/dev/null || true; wait "$ws" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$ws" 2>/dev/null || { cat "$work/ws.log" >&2; fail "cockpit-ws ended"; }
  sleep 0.1
done

status=0
HOME=$work/home SOV_CTL=$ctl SOV_AGENT=$agent SOV_PORT=$port SOV_SHOTS=$shots \
  SOV_CHROMIUM=$(command -v chromium) NODE_PATH=$src/cockpit/node_modules \
  timeout 280 node --test "$src/tests/cockpit/browser.mjs" || status=$?
[ "$status" = 0 ] || { tail -n 40 "$work/ws.log" >&2; fail "the browser cases failed (status $status)"; }
