#!/usr/bin/env bash
# Inside the sandbox: the agent directory is an empty private tree and /etc
# a private overlay; /usr and /var get private overlays here
# (private_system.sh).
# Runs the role (site.yml) as ansible_test.sh describes and leaves in the
# work directory what the outer script checks: every run's output (*.out),
# the community (community) and the tree's export (a.json).
#   in_sandbox.sh <work dir> <agent dir> <stand-in .deb> <tools .deb> <playbook>
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/unit_core.sh"
work=$1 agent=$2 standin=$3 tools=$4 site=$5
fail() { echo "ansible (sandbox): $*" >&2; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/private_system.sh"
private_system "$work/private" || fail "the private /usr and /var"

ctl=$agent/bin/sovmonctl
secret="sov-Comm-8251" secret2="sov-Comm-9374"
printf '%s\n%s\n' "$secret" "$secret2" >"$work/secrets"

# The settings the role manages: a text, a number, on/off values, and the
# community (one the SNMP daemon's configuration offers, added below).
vars() { # file settings-json
  cat >"$1" <<EOF
{"sorvane_hw_install_from": "path", "sorvane_hw_standin": true,
 "sorvane_hw_standin_deb": "$standin", "sorvane_hw_tools_deb": "$tools",
 "sorvane_hw_products": [{"name": "Disk Sentinel", "inffile": "$work/sentinel.inf"},
                         {"name": "Fleet Inventory Collector", "inffile": "$work/fleet.inf"},
                         {"name": "Fleet Inventory Collector Two", "inffile": "$work/fleet2.inf"}],
 "sorvane_hw_settings": $2}
EOF
}
settings='{"general": {"snmp.enable": true, "snmp.community": "'"$secret"'", "rack_id": "rack-7"}, "cpu": {"sampling": 30, "total.monitor": true}}'
vars "$work/vars.json" "$settings"

status=0
play() { # name extra-args...: run the playbook, keep its output in <name>.out
  local name=$1
  shift
  status=0
  ansible-playbook -i localhost, "$site" -vvv --diff "$@" >"$work/$name.out" 2>&1 || status=$?
}
recap() { # name: "changed failed" of the play's recap
  sed -n 's/^localhost *: .* changed=\([0-9]*\) .* failed=\([0-9]*\) .*/\1 \2/p' "$work/$1.out"
}
show() { "$ctl" export | python3 -c "import json,sys; d=json.load(sys.stdin); print(json.dumps(d$1))"; }
snapshot() { # what a run may change: the tree but its log, and the start-up entries
  (cd "$agent" && find . \( -path ./log -o -path ./run \) -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
  find /etc/rc.d -printf '%p %l\n' | sort
}

# The install run: packages, RAID monitor, products; no settings yet.
vars "$work/install.json" '{}'
play install -e @"$work/install.json"
[ "$status" = 0 ] && [ "$(recap install)" = "4 0" ] || { cat "$work/install.out"; fail "install run: $(recap install)"; }
for p in sorvane-hw-standin sorvane-hw-tools; do
  [ "$(dpkg-query -W -f='${Status}' "$p")" = "install ok installed" ] || fail "$p not installed"
done
[ -x /etc/rc.d/init.d/SOVraidmon ] && [ -f "$agent/data/sovraidmon.inf" ] || fail "the RAID monitor is not set up"
for level in 2 3 4 5; do
  [ "$(readlink /etc/rc.d/rc$level.d/S*SOVraidmon)" = /etc/rc.d/init.d/SOVraidmon ] || fail "no start link in rc$level.d"
done
linked=$("$agent/bin/sovprodreg" -l -o json | python3 -c 'import json,sys; print("|".join(sorted(p["name"] for p in json.load(sys.stdin)["products"] if p["linked"])))')
[ "$linked" = "Disk Sentinel|Fleet Inventory Collector|Fleet Inventory Collector Two" ] || fail "linked: $linked"

# The SNMP daemon offers the community the settings choose. The file
# systems the settings offer are two paths on the root file system (the
# sandboxes' own mounts differ from run to run, and a file system's size sets
# its default thresholds), so that the tree's export fits another sandbox's.
printf 'rocommunity  %s  default\nrocommunity  %s  default\n' "$secret" "$secret2" >>"$agent/standin/snmpd.conf"
printf '/\n/srv\n' >"$agent/standin/filesystems"

# The settings need the core service, which the stand-in's postinst leaves to
# systemd (not here): started as its unit starts it.
start_unit_core /lib/systemd/system/SOVcoresrv.service "$agent" || fail "the core service"

# First run with the settings: only they change, and are stored.
play first -e @"$work/vars.json"
[ "$status" = 0 ] && [ "$(recap first)" = "1 0" ] || { cat "$work/first.out"; fail "first run: $(recap first)"; }
[ "$(show '["cpu"]["sampling"]')" = 30 ] && [ "$(show '["cpu"]["total.monitor"]')" = true ] \
  && [ "$(show '["general"]["rack_id"]')" = '"rack-7"' ] \
  || fail "the stored settings: $(show '["cpu"]') $(show '["general"]["rack_id"]')"
[ "$(show '["general"]["snmp.community"]')" = "\"$secret\"" ] || fail "the community was not stored"
grep -qE '^\+ +"sampling": 30' "$work/first.out" || fail "the first run shows no diff of cpu.sampling"

# Second run: nothing to do, the values given as texts by a template
# included (they take their keys' kinds).
vars "$work/templated.json" '{"general": {"snmp.enable": "{{ on }}", "snmp.community": "'"$secret"'", "rack_id": "rack-7"}, "cpu": {"sampling": "{{ s }}", "total.monitor": "{{ on }}"}}'
play second -e @"$work/templated.json" -e s=30 -e on=yes
[ "$status" = 0 ] && [ "$(recap second)" = "0 0" ] || { cat "$work/second.out"; fail "second run: $(recap second)"; }

# A value changed by hand: a check run reports it and writes nothing.
"$ctl" set cpu sampling=15 >/dev/null
before=$(snapshot)
play check -e @"$work/vars.json" --check
[ "$status" = 0 ] && [ "$(recap check)" = "1 0" ] || { cat "$work/check.out"; fail "check run: $(recap check)"; }
grep -qE '^\+ +"sampling": 30' "$work/check.out" && grep -qE '^- +"sampling": 15' "$work/check.out" \
  || { cat "$work/check.out"; fail "the check run shows no diff of the hand-made change"; }
[ "$(snapshot)" = "$before" ] || fail "the check run wrote: $(diff <(echo "$before") <(snapshot))"

# A value the console refuses: the task fails with the console's text and
# nothing is written, the other keys of the same run included.
vars "$work/refused.json" '{"general": {"snmp.community": "'"$secret"'"}, "cpu": {"sampling": 20, "total.monitor": true, "total.fatal_report": 101}}'
play refused -e @"$work/refused.json"
[ "$status" != 0 ] && [ "$(recap refused)" = "0 1" ] || { cat "$work/refused.out"; fail "refused run: status $status, $(recap refused)"; }
grep -qF "The fatal threshold is too large." "$work/refused.out" || { cat "$work/refused.out"; fail "the refusal does not show the console's text"; }
[ "$(snapshot)" = "$before" ] || fail "the refused run wrote: $(diff <(echo "$before") <(snapshot))"

# A new community: it replaces the old, the diff shows both masked.
vars "$work/rotate.json" '{"general": {"snmp.enable": true, "snmp.community": "'"$secret2"'"}}'
play rotate -e @"$work/rotate.json"
[ "$status" = 0 ] && [ "$(recap rotate)" = "1 0" ] || { cat "$work/rotate.out"; fail "rotate run: $(recap rotate)"; }
[ "$(show '["general"]["snmp.community"]')" = "\"$secret2\"" ] || fail "the new community was not stored"
printf '%s' "$secret2" >"$work/community"

"$ctl" export -f "$work/a.json"
